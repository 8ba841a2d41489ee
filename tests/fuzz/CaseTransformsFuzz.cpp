// Every transform path against the byte-at-a-time reference on arbitrary
// input. The input is read as: mode, start flag, record offset, then chunks,
// each a two-byte length followed by up to that many bytes, the Mixedcase
// state carried from chunk to chunk.
#include "transforms/CaseTransformsPaths.h"
#include "transforms/ReferenceTransforms.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// For each chunk, the same record is built at the same offset in two equal arenas of guard bytes.
// The reference transforms Want once; each path that has a set gets a freshly built Got, is first
// asked whether a byte would change, then transforms it. Comparing the arenas whole covers the
// text, the rest of the record and the guards on both sides. The first mismatch aborts, which the
// fuzzer records as a crash.
constexpr size_t Lead = 64;
constexpr size_t Trail = 128;
constexpr uint8_t Guard = 0x5A;

alignas(64) uint8_t Want[Lead + sizeof(ConvBuffer) + Trail];
alignas(64) uint8_t Got[Lead + sizeof(ConvBuffer) + Trail];

ConvBuffer& Prepare(uint8_t* arena, size_t offset, char mode, const uint8_t* text, size_t n, uint8_t start) {
    ConvBuffer* b = new (arena + Lead + offset) ConvBuffer;
    // Filled before the fields are set, so bytes the record leaves unwritten are equal in both
    // arenas.
    std::memset(arena, Guard, sizeof Want);
    b->Length = static_cast<uint16_t>(n);
    b->StartFlag = start;
    if (n) std::memcpy(mode == 'M' ? MixedView(*b) : UpDownView(*b), text, n);
    return *b;
}

[[noreturn]] void Fail(const char* what, TransformPath path, char mode, size_t n) {
    std::fprintf(stderr, "%s: path %s, mode %c, chunk of %zu bytes\n", what, TransformPathName(path), mode, n);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const char mode = "UDM"[data[0] % 3];
    uint8_t state = data[1];
    // At most 31 * 2 = 62, so at least 66 of the 128 trailing guard bytes remain behind the
    // record.
    const size_t offset = (data[2] % 32) * 2;  // the record is 2-aligned
    data += 3;
    size = size - 3;
    while (size > 0) {
        // Low byte first: 05 01 reads as 261 before the remainder. A lone last byte gives an empty
        // chunk and ends the loop.
        size_t n = size >= 2 ? (data[0] | data[1] << 8) % (ChunkSize + 1) : 0;
        size_t skip = size >= 2 ? 2 : size;
        data += skip;
        size -= skip;
        if (n > size) n = size;
        ConvBuffer& want = Prepare(Want, offset, mode, data, n, state);
        const uint8_t* wantView = mode == 'M' ? MixedView(want) : UpDownView(want);
        // Upcase and Downcase return no state; the comma gives 0 on both sides of the later
        // comparison.
        uint8_t wantState = mode == 'U'   ? (ReferenceUpcase(want), 0)
                            : mode == 'D' ? (ReferenceDowncase(want), 0)
                                          : ReferenceMixedcase(want);
        bool wantChanges = n > 0 && std::memcmp(wantView, data, n) != 0;
        for (TransformPath path : AllTransformPaths) {
            const TransformSet* set = TransformsFor(path);
            if (!set) continue;
            ConvBuffer& got = Prepare(Got, offset, mode, data, n, state);
            bool gotChanges = mode == 'U'   ? set->UpcaseChanges(got)
                              : mode == 'D' ? set->DowncaseChanges(got)
                                            : set->MixedcaseChanges(got);
            if (n > 0 && std::memcmp(mode == 'M' ? MixedView(got) : UpDownView(got), data, n) != 0)
                Fail("asked whether it changes, it changed", path, mode, n);
            if (gotChanges != wantChanges) Fail("says wrongly whether a byte changes", path, mode, n);
            // Runs on the record just questioned, not a new one, so anything the question altered
            // outside the text can still show below.
            uint8_t gotState = mode == 'U'   ? (set->Upcase(got), 0)
                               : mode == 'D' ? (set->Downcase(got), 0)
                                             : set->Mixedcase(got);
            if (std::memcmp(Want, Got, sizeof Want) != 0) Fail("bytes differ", path, mode, n);
            if (gotState != wantState) Fail("state differs", path, mode, n);
        }
        // In modes U and D the input's start flag stays, not the placeholder 0.
        state = mode == 'M' ? wantState : state;
        data += n;
        size -= n;
    }
    return 0;
}
