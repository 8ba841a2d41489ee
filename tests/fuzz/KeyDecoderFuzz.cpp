// The terminal input decoder on arbitrary bytes: any split of the bytes
// over calls gives the same keys and mouse reports, the queue never holds
// more than it can, and the end of input settles every sequence; so too
// for bytes that come a line at a time.
#include "platform/terminal/KeyDecoder.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Event {
    int A, B, C;
    bool operator==(const Event&) const = default;
};

// Keys and mouse reports are two channels; each keeps its own order.
struct Events {
    std::vector<Event> Keys, Mouse;
    bool operator==(const Events&) const = default;
};

int64_t Now = 0;
int64_t Clock() { return Now; }

Events* Sink = nullptr;
void Mouse(int column, int row, int buttons) { Sink->Mouse.push_back({column, row, buttons}); }

void Check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "key decoder: %s\n", what);
    std::abort();
}

void Drain(KeyDecoder& d, Events& into) {
    Check(DecoderQueued(d) >= 0 && DecoderQueued(d) <= KeyQueueCapacity, "queue count out of range");
    Check(DecoderRoom(d) == KeyQueueCapacity - DecoderQueued(d), "room and count disagree");
    Keystroke k;
    while (DecoderTake(d, k)) into.Keys.push_back({k.CharCode, k.ScanCode, 0});
}

KeyDecoder Whole, Split;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte chooses the pieces' sizes: 1 to 8 bytes, turn about;
    // its top bit, bytes that come a line at a time.
    unsigned pattern = data[0];
    bool lines = (pattern & 0x80) != 0;
    ++data;
    --size;
    Events whole, split;
    Now = 0;
    Sink = &whole;
    DecoderStart(Whole, Clock, Mouse);
    DecoderLineInput(Whole, lines);
    // Fed at once in pieces of at most the room left, as the keyboard does.
    for (size_t at = 0; at < size;) {
        int room = DecoderRoom(Whole) - 2;
        int n = static_cast<int>(size - at) < room ? static_cast<int>(size - at) : room;
        DecoderFeed(Whole, data + at, n);
        at += static_cast<size_t>(n);
        Drain(Whole, whole);
    }
    DecoderFinish(Whole);
    Check(DecoderWaitMs(Whole) == -1, "a sequence is left after the end of input");
    Drain(Whole, whole);

    Sink = &split;
    DecoderStart(Split, Clock, Mouse);
    DecoderLineInput(Split, lines);
    for (size_t at = 0, turn = 0; at < size; ++turn) {
        size_t n = 1 + ((pattern >> (turn % 8)) & 7);
        if (n > size - at) n = size - at;
        int before = DecoderQueued(Split);
        DecoderFeed(Split, data + at, static_cast<int>(n));
        Check(DecoderQueued(Split) - before <= static_cast<int>(n) + 2, "more keys than bytes allow");
        int wait = DecoderWaitMs(Split);
        Check(wait >= -1 && wait <= EscapeTimeoutMs, "wait out of range");
        at += n;
        Drain(Split, split);
    }
    DecoderFinish(Split);
    Drain(Split, split);
    Check(whole == split, "a split of the bytes changed the keys");
    return 0;
}
