// Every instruction-set path of the transforms against the byte-at-a-time
// reference. Only the paths built for this architecture are cases; one this
// processor cannot run (AVX2 on an older x86) shows as skipped.
#include "transforms/CaseTransformsPaths.h"
#include "ReferenceTransforms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <random>
#include <vector>

// Names the path in test names and messages.
inline void PrintTo(TransformPath path, std::ostream* out) { *out << TransformPathName(path); }

namespace {

enum class Mode { Up, Down, Mixed };
constexpr Mode AllModes[] = {Mode::Up, Mode::Down, Mode::Mixed};
constexpr uint8_t Guard = 0xA5;

const char* ModeName(Mode m) { return m == Mode::Up ? "Upcase" : m == Mode::Down ? "Downcase" : "Mixedcase"; }

unsigned Draw(std::mt19937& rng, unsigned below) { return static_cast<unsigned>(rng() % below); }

// Text with plenty of both cases, apostrophes and separators, and every
// byte value now and then.
std::vector<uint8_t> TextyBytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> out(n);
    for (auto& c : out) {
        unsigned pick = Draw(rng, 100);
        if (pick < 35) c = static_cast<uint8_t>('a' + Draw(rng, 26));
        else if (pick < 60) c = static_cast<uint8_t>('A' + Draw(rng, 26));
        else if (pick < 66) c = '\'';
        else if (pick < 76) c = ' ';
        else c = static_cast<uint8_t>(Draw(rng, 256));
    }
    return out;
}

// Room for one record at any even offset (the record's own alignment is 2)
// with guard bytes on both sides. The Upcase view starts at offset 2 of the
// record and the Mixedcase view at offset 3, so the even offsets 0..62 put
// each view's first byte at every position a record can give it within a
// 64-byte line.
struct Arena {
    static constexpr size_t Lead = 64;
    alignas(64) uint8_t Bytes[Lead + sizeof(ConvBuffer) + 256];
};

struct Outcome {
    std::vector<uint8_t> Window;  // the arena from its start to past the chunk
    uint8_t Result;
    // The path's answer, asked before it converts; the reference's is the
    // bytes compared after.
    bool Changes;
    bool LeftAsItWas;  // the path's question changed no byte
};

// One transform over text at the record offset; the reference when set is
// nullptr. Only a window around the chunk is guarded and kept, which is
// where a stray vector access would land; full chunks are checked whole.
Outcome RunOnce(Mode mode, const TransformSet* set, size_t offset, const std::vector<uint8_t>& text, uint8_t start) {
    static auto arena = std::make_unique<Arena>();
    ConvBuffer* b = new (arena->Bytes + Arena::Lead + offset) ConvBuffer;
    const size_t window = Arena::Lead + offset + offsetof(ConvBuffer, Data) + text.size() + 128;
    std::memset(arena->Bytes, Guard, window);
    b->Length = static_cast<uint16_t>(text.size());
    uint8_t* view = mode == Mode::Mixed ? MixedView(*b) : UpDownView(*b);
    if (!text.empty()) std::memcpy(view, text.data(), text.size());
    if (mode == Mode::Mixed) b->StartFlag = start;
    bool changes = false;
    if (set) {
        changes = mode == Mode::Up     ? set->UpcaseChanges(*b)
                  : mode == Mode::Down ? set->DowncaseChanges(*b)
                                       : set->MixedcaseChanges(*b);
    }
    bool leftAsItWas = text.empty() || std::memcmp(view, text.data(), text.size()) == 0;
    uint8_t result = 0;
    if (mode == Mode::Mixed) result = set ? set->Mixedcase(*b) : ReferenceMixedcase(*b);
    else if (mode == Mode::Up) set ? set->Upcase(*b) : ReferenceUpcase(*b);
    else set ? set->Downcase(*b) : ReferenceDowncase(*b);
    if (!set) changes = !text.empty() && std::memcmp(view, text.data(), text.size()) != 0;
    return {std::vector<uint8_t>(arena->Bytes, arena->Bytes + window), result, changes, leftAsItWas};
}

// The first place where two windows differ, or -1.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

// Another architecture's paths are not cases here at all.
constexpr TransformPath BuiltPaths[] = {
    TransformPath::Portable,
#if defined(__x86_64__)
    TransformPath::Sse2,
    TransformPath::Avx2,
#endif
#if defined(__aarch64__)
    TransformPath::Neon,
#endif
};

class Differential : public testing::TestWithParam<TransformPath> {
protected:
    void SetUp() override {
        Set = TransformsFor(GetParam());
        // Built, but beyond this processor: skipped even in CI, where it is
        // no missing tool but an older machine.
        if (!Set) GTEST_SKIP() << TransformPathName(GetParam()) << " is not available here";
    }

    // Path and reference over the same text; true when they agree on every
    // guarded byte and on the result.
    bool Agrees(Mode mode, size_t offset, const std::vector<uint8_t>& text, uint8_t start = 1) {
        Outcome want = RunOnce(mode, nullptr, offset, text, start);
        Outcome got = RunOnce(mode, Set, offset, text, start);
        long at = FirstDifference(want.Window, got.Window);
        long chunkAt = static_cast<long>(Arena::Lead + offset + (mode == Mode::Mixed ? 3 : 2));
        EXPECT_EQ(at, -1) << ModeName(mode) << " length " << text.size() << " record offset " << offset
                          << " start " << int(start) << ": first difference at chunk byte " << at - chunkAt;
        if (mode == Mode::Mixed) {
            EXPECT_EQ(got.Result, want.Result)
                << "result, length " << text.size() << " offset " << offset << " start " << int(start);
        }
        EXPECT_EQ(got.Changes, want.Changes) << ModeName(mode) << " says whether it would change a byte, length "
                                             << text.size() << " offset " << offset << " start " << int(start);
        EXPECT_TRUE(got.LeftAsItWas) << ModeName(mode) << " asked, length " << text.size() << " offset " << offset;
        return at == -1 && got.Result == want.Result && got.Changes == want.Changes && got.LeftAsItWas;
    }

    const TransformSet* Set = nullptr;
};

TEST_P(Differential, EveryLengthAtEveryAlignment) {
    std::mt19937 rng(1234);
    for (Mode mode : AllModes)
        for (size_t offset = 0; offset < 64; offset += 2)
            for (size_t n = 0; n <= 300; ++n) {
                auto text = TextyBytes(rng, n);
                bool ok = Agrees(mode, offset, text, 1);
                if (mode == Mode::Mixed) ok = Agrees(mode, offset, text, 0) && ok;
                if (!ok) return;
            }
}

TEST_P(Differential, AllByteValuesInEveryLane) {
    // Each value at each position of the widest vector.
    for (size_t shift = 0; shift < 32; ++shift) {
        std::vector<uint8_t> ramp(shift, 'x');
        for (int c = 0; c < 256; ++c) ramp.push_back(static_cast<uint8_t>(c));
        for (Mode mode : AllModes)
            if (!Agrees(mode, 0, ramp, 1)) return;
    }
    // Mixedcase: every value after every value, in both starting states.
    for (int before = 0; before < 256; ++before) {
        std::vector<uint8_t> pairs;
        for (int c = 0; c < 256; ++c) {
            pairs.push_back(static_cast<uint8_t>(before));
            pairs.push_back(static_cast<uint8_t>(c));
        }
        if (!Agrees(Mode::Mixed, 0, pairs, 0) || !Agrees(Mode::Mixed, 0, pairs, 1)) return;
    }
}

// Text already in the mode's case, with at most one letter in the other:
// the one byte that changes is seen wherever it lies, in the unaligned
// head, the aligned blocks, the last block or a short chunk's.
TEST_P(Differential, OneChangedByteIsSeenAnywhere) {
    std::mt19937 rng(42);
    for (Mode mode : AllModes)
        for (size_t n : {1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200})
            for (size_t offset = 0; offset < 64; offset += 2) {
                uint8_t start = static_cast<uint8_t>(offset / 2 % 2);
                auto text = TextyBytes(rng, n);
                for (size_t i = 0; i < n; i += 3) text[i] = static_cast<uint8_t>('a' + Draw(rng, 26));
                Outcome settled = RunOnce(mode, nullptr, offset, text, start);
                size_t at = Arena::Lead + offset + (mode == Mode::Mixed ? 3 : 2);
                std::copy_n(settled.Window.begin() + static_cast<long>(at), n, text.begin());
                if (!Agrees(mode, offset, text, start)) return;
                for (size_t i = 0; i < n; i += 3) {
                    text[i] ^= 0x20;
                    bool ok = Agrees(mode, offset, text, start);
                    text[i] ^= 0x20;
                    if (!ok) return;
                }
            }
}

TEST_P(Differential, MixedcaseStateCarriedAcrossChunkSequences) {
    std::mt19937 rng(99);
    const std::vector<uint8_t> text = TextyBytes(rng, 300000);
    static ConvBuffer want, got;
    // A start flag other than 0 and 1 comes back unchanged from empty chunks.
    for (uint8_t first : {uint8_t{1}, uint8_t{0}, uint8_t{7}, uint8_t{255}}) {
        uint8_t wantState = first, gotState = first;
        size_t pos = 0;
        for (int chunk = 0; pos < text.size(); ++chunk) {
            unsigned pick = Draw(rng, 10);
            size_t n = pick < 2 ? 0 : pick < 6 ? Draw(rng, 70) : pick < 8 ? ChunkSize : Draw(rng, ChunkSize + 1);
            n = std::min(n, text.size() - pos);
            want.Length = got.Length = static_cast<uint16_t>(n);
            want.StartFlag = wantState;
            got.StartFlag = gotState;
            std::memcpy(want.Data, text.data() + pos, n);
            std::memcpy(got.Data, text.data() + pos, n);
            wantState = ReferenceMixedcase(want);
            gotState = Set->Mixedcase(got);
            ASSERT_EQ(std::memcmp(want.Data, got.Data, n), 0) << "chunk " << chunk << " of " << n << " bytes";
            ASSERT_EQ(gotState, wantState) << "state after chunk " << chunk << " of " << n << " bytes";
            ASSERT_EQ(got.StartFlag, want.StartFlag) << "the start flag is left as it was";
            pos += n;
        }
    }
}

TEST_P(Differential, FullChunkStaysInsideTheRecord) {
    std::mt19937 rng(7);
    static ConvBuffer want[3], got[3];
    for (Mode mode : AllModes) {
        auto text = TextyBytes(rng, ChunkSize);
        for (ConvBuffer* records : {want, got}) {
            std::memset(records, Guard, sizeof want);
            ConvBuffer& b = records[1];
            b.Length = ChunkSize;
            b.StartFlag = 1;
            std::memcpy(mode == Mode::Mixed ? MixedView(b) : UpDownView(b), text.data(), ChunkSize);
        }
        if (mode == Mode::Up) {
            ReferenceUpcase(want[1]);
            Set->Upcase(got[1]);
        } else if (mode == Mode::Down) {
            ReferenceDowncase(want[1]);
            Set->Downcase(got[1]);
        } else {
            EXPECT_EQ(Set->Mixedcase(got[1]), ReferenceMixedcase(want[1]));
        }
        EXPECT_EQ(std::memcmp(want, got, sizeof want), 0) << ModeName(mode);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Differential, testing::ValuesIn(BuiltPaths),
                         [](const testing::TestParamInfo<TransformPath>& path) {
                             return std::string(TransformPathName(path.param));
                         });

TEST(TransformDispatch, TakesAnAvailablePathAndMatchesTheReference) {
    const TransformSet* chosen = TransformsFor(ChosenTransformPath());
    ASSERT_NE(chosen, nullptr) << TransformPathName(ChosenTransformPath());
    std::mt19937 rng(5);
    auto text = TextyBytes(rng, 1000);
    static ConvBuffer want, got;
    want.Length = got.Length = static_cast<uint16_t>(text.size());
    want.StartFlag = got.StartFlag = 1;
    std::memcpy(want.Data, text.data(), text.size());
    std::memcpy(got.Data, text.data(), text.size());
    EXPECT_EQ(MixedcaseChunk(got), ReferenceMixedcase(want));
    UpcaseChunk(got);
    ReferenceUpcase(want);
    DowncaseChunk(got);
    ReferenceDowncase(want);
    EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0);
}

}  // namespace
