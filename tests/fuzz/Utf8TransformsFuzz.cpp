// Every path of the UTF-8 transforms against the portable one on arbitrary
// input, which keeps its length through any of them. The input is read as:
// mode, then chunks, each a two-byte length followed by up to that many
// bytes; the character held back and the Mixedcase state carry from chunk
// to chunk, and the input ends after the last.
#include "convert/Utf8Transforms.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t Most = 1 << 20;

struct Run {
    ConvBuffer Buffer;
    Utf8Carry Carry;
    uint8_t WordStart;
    size_t Length;
    uint8_t Out[Most];
};

Run Runs[2];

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
    const char mode = "UDM"[data[0] % 3];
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
            size_t n = left >= 2 ? (at[0] | at[1] << 8) % (ChunkSize + 1) : 0;
            size_t skip = left >= 2 ? 2 : left;
            at += skip;
            left -= skip;
            if (n > left) n = left;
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
    return 0;
}
