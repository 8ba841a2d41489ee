// Every path of the UTF-8 transforms that this processor runs against the
// portable one on arbitrary input, which keeps its length through any of
// them (built a second time with the 64-byte path on the model of its
// intrinsics, which runs everywhere); and the full case mappings over the
// same chunks against their walk over the whole input. The input is read as:
// mode, then chunks, each a two-byte length followed by up to that many
// bytes; the character held back and the Mixedcase state carry from chunk
// to chunk, and the input ends after the last.
#include "transforms/Utf8FullCase.h"
#include "transforms/Utf8Transforms.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The input's next two bytes say how long its next chunk is; they are
// taken off, and the length never passes what is left.
size_t NextChunk(const uint8_t*& at, size_t& left) {
    size_t n = left >= 2 ? (at[0] | at[1] << 8) % (ChunkSize + 1) : 0;
    size_t skip = left >= 2 ? 2 : left;
    at += skip;
    left -= skip;
    return n > left ? left : n;
}

constexpr size_t Most = 1 << 20;

struct Run {
    ConvBuffer Buffer;
    Utf8Carry Carry;
    uint8_t WordStart;
    size_t Length;
    uint8_t Out[Most];
};

Run Runs[2];

// The full mappings: the chunks through the pass's way, and the whole
// input through the walk in one go.
struct FullRun {
    ConvBuffer Buffer;
    uint8_t Read[Utf8HeldMax + ChunkSize];
    uint8_t Chunk[Utf8FullRoom(ChunkSize)];
    uint8_t Out[3 * Most + Utf8HeldMax];
    uint8_t Whole[3 * Most + Utf8HeldMax];
};
FullRun Full;

void Chunk(Run& run, Utf8Path path, char mode, const uint8_t* text, size_t n, bool ends) {
    uint8_t* place = mode == 'M' ? MixedView(run.Buffer) : UpDownView(run.Buffer);
    if (n) std::memcpy(place, text, n);
    run.Buffer.Length = static_cast<uint16_t>(n);
    Utf8Ready ready = Utf8CaseChunkOn(path, run.Buffer, mode, run.WordStart, run.Carry, ends);
    std::memcpy(run.Out + run.Length, ready.Head, static_cast<size_t>(ready.HeadCount));
    run.Length += static_cast<size_t>(ready.HeadCount);
    std::memcpy(run.Out + run.Length, place, static_cast<size_t>(ready.Body));
    run.Length += static_cast<size_t>(ready.Body);
}

[[noreturn]] void Fail(const char* what, char mode) {
    std::fprintf(stderr, "%s: mode %c\n", what, mode);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > Most) return 0;
    const uint8_t first = data[0];
    const char mode = "UDM"[first % 3];
    data += 1;
    size -= 1;
    for (Utf8Path path : AllUtf8Paths) {
        if (!Utf8PathRuns(path)) continue;
        Run& run = Runs[path == Utf8Path::Portable ? 0 : 1];
        run.Carry = {};
        run.WordStart = 1;
        run.Length = 0;
        const uint8_t* at = data;
        size_t left = size, given = 0;
        do {
            size_t n = NextChunk(at, left);
            Chunk(run, path, mode, at, n, n == left);
            given += n;
            at += n;
            left -= n;
        } while (left > 0);
        if (run.Carry.Count != 0) Fail("a character held back at the end", mode);
        if (run.Length != given) Fail("the text changed its length", mode);
        if (path == Utf8Path::Portable) continue;
        if (std::memcmp(run.Out, Runs[0].Out, run.Length) != 0) Fail("bytes differ", mode);
        if (run.WordStart != Runs[0].WordStart) Fail("word state differs", mode);
    }
    bool turkic = first / 3 % 2 == 1;
    Utf8Carry carry{};
    uint8_t wordStart = 1;
    size_t length = 0;
    const uint8_t* at = data;
    size_t left = size;
    do {
        size_t n = NextChunk(at, left);
        uint8_t* place = mode == 'M' ? MixedView(Full.Buffer) : UpDownView(Full.Buffer);
        if (n) std::memcpy(place, at, n);
        Full.Buffer.Length = static_cast<uint16_t>(n);
        Utf8FullReady ready = Utf8FullCaseOver(Full.Buffer, mode, turkic, wordStart, carry, n == left, Full.Read, Full.Chunk);
        std::memcpy(Full.Out + length, Full.Chunk, static_cast<size_t>(ready.Count));
        length += static_cast<size_t>(ready.Count);
        at += n;
        left -= n;
    } while (left > 0);
    if (carry.Count != 0) Fail("full: a character held back at the end", mode);
    if (mode == 'U' || !turkic) {
        // In the chunk's own buffer, the same.
        Utf8Carry held{};
        uint8_t start = 1;
        size_t inPlace = 0;
        at = data;
        left = size;
        do {
            size_t n = NextChunk(at, left);
            uint8_t* place = mode == 'M' ? MixedView(Full.Buffer) : UpDownView(Full.Buffer);
            if (n) std::memcpy(place, at, n);
            Full.Buffer.Length = static_cast<uint16_t>(n);
            Utf8FullInPlace done{};
            if (!Utf8FullCaseInPlace(Full.Buffer, mode, turkic, start, held, n == left, Full.Chunk, done)) {
                Utf8FullReady ready = Utf8FullCaseOver(Full.Buffer, mode, turkic, start, held, n == left, Full.Read, Full.Chunk);
                done = {{}, 0, 0, ready.Count};
            }
            const uint8_t* parts[3] = {done.Ready.Head, place, Full.Chunk};
            int counts[3] = {done.HeadKept, done.Kept, done.Count};
            for (int k = 0; k < 3; ++k) {
                if (inPlace + static_cast<size_t>(counts[k]) > length ||
                    std::memcmp(Full.Out + inPlace, parts[k], static_cast<size_t>(counts[k])) != 0)
                    Fail("full: in the chunk's own buffer the bytes differ", mode);
                inPlace += static_cast<size_t>(counts[k]);
            }
            at += n;
            left -= n;
        } while (left > 0);
        if (inPlace != length || held.Count != 0) Fail("full: in the chunk's own buffer the length differs", mode);
    }
    // The whole input again, without the chunks' two-byte lengths.
    static uint8_t text[Most];
    size_t textLength = 0;
    bool sigma = false;
    at = data;
    left = size;
    do {
        size_t n = NextChunk(at, left);
        std::memcpy(text + textLength, at, n);
        textLength += n;
        // A sigma that waits for more than the carry holds is final at a
        // chunk's end, as the chunks alone can tell: not held against them.
        for (size_t k = textLength - n > 0 ? textLength - n - 1 : 0; k + 1 < textLength; ++k)
            sigma = sigma || (text[k] == 0xCE && text[k + 1] == 0xA3);
        if (sigma && left > n) return 0;
        at += n;
        left -= n;
    } while (left > 0);
    uint8_t start = 1;
    bool cased = false;
    int held = 0;
    int whole = Utf8FullCaseChunk(text, static_cast<int>(textLength), Full.Whole, mode, turkic, start, cased, true, held);
    if (static_cast<size_t>(whole) != length || std::memcmp(Full.Whole, Full.Out, length) != 0)
        Fail("full: the chunks differ from the whole", mode);
    return 0;
}
