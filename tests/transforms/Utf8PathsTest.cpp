// Every path of the UTF-8 transforms against the portable one, which the
// other tests hold against the Unicode data: each character at each place
// of a 64-byte block, and random text cut into chunks anywhere. Built
// twice: with the transforms, and with the transforms whose 64-byte path
// runs on the scalar model of its intrinsics (CC_AVX512_MODEL), which
// takes that path's place where this processor lacks the instructions. A
// path built here that runs neither on the processor nor on a model is
// skipped, and fails in CI.
#include "Utf8Text.h"
#include "support/Requirements.h"
#include "transforms/Utf8Blocks.h"
#include "transforms/Utf8Transforms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// The paths held against the portable one: the model's build holds its
// own 64-byte path; the other every path built for this processor family,
// but the 64-byte one where this processor lacks it and the model runs it.
std::vector<Utf8Path> PathsHere() {
#if defined(CC_AVX512_MODEL)
    return {Utf8Path::Avx512};
#else
    std::vector<Utf8Path> paths;
#if defined(CC_UTF8_AVX512)
    paths.push_back(Utf8Path::Avx512);
#endif
#if defined(CC_UTF8_AVX2)
    paths.push_back(Utf8Path::Avx2);
#endif
#if defined(CC_AVX512_MODEL_TESTS)
    std::erase_if(paths, [](Utf8Path path) { return path == Utf8Path::Avx512 && !Utf8PathRuns(path); });
#endif
    return paths;
#endif
}

std::string PathName(Utf8Path path) {
#if defined(CC_AVX512_MODEL)
    if (path == Utf8Path::Avx512) return "Avx512Model";
#endif
    switch (path) {
        case Utf8Path::Avx512: return "Avx512";
        case Utf8Path::Avx2: return "Avx2";
        case Utf8Path::Portable: break;
    }
    return "Portable";
}

}  // namespace

// Names the path in test names and messages.
inline void PrintTo(Utf8Path path, std::ostream* out) { *out << PathName(path); }

namespace {

// The text through chunks of at most chunk bytes, the input ending after
// the last; what the chunks give to write, joined. The bytes after each
// chunk's end are a guard that no path may touch.
std::string Convert(Utf8Path path, const std::string& text, char mode, size_t chunk) {
    static ConvBuffer b;
    Utf8Carry carry{};
    uint8_t wordStart = 1;
    std::string out;
    size_t at = 0;
    do {
        size_t n = text.size() - at < chunk ? text.size() - at : chunk;
        uint8_t* place = mode == 'M' ? MixedView(b) : UpDownView(b);
        size_t room = static_cast<size_t>(ChunkSize) + (mode == 'M' ? 0 : 1);
        std::memset(place, 'a', room);  // a letter, which any path would change
        std::memcpy(place, text.data() + at, n);
        b.Length = static_cast<uint16_t>(n);
        at += n;
        Utf8Ready ready = Utf8CaseChunkOn(path, b, mode, wordStart, carry, at == text.size());
        for (size_t k = n; k < room && k < n + 256; ++k)
            if (place[k] != 'a') ADD_FAILURE() << "byte " << k << " past a chunk of " << n << " changed";
        out.append(reinterpret_cast<char*>(ready.Head), static_cast<size_t>(ready.HeadCount));
        out.append(reinterpret_cast<char*>(place), static_cast<size_t>(ready.Body));
    } while (at < text.size());
    return out;
}

class Utf8Paths : public testing::TestWithParam<Utf8Path> {
protected:
    void SetUp() override {
        SKIP_UNLESS(Utf8PathRuns(GetParam()), "this processor does not run the " << PathName(GetParam()) << " path");
    }
};

// Every character of two bytes, the blocks of three-byte characters with
// cases (Latin, Greek, Cyrillic, letterlike, circled, Glagolitic, fullwidth)
// and their neighbours without, some of four bytes and bytes that start no
// character, after 0 to 64 bytes of ASCII so that each meets every lane.
TEST_P(Utf8Paths, EveryCharacterAtEveryPlaceOfABlock) {
    std::string all;
    auto range = [&](char32_t from, char32_t to) {
        for (char32_t c = from; c <= to; ++c) all += Utf8(c);
    };
    range(0x80, 0x7FF);
    range(0x1D00, 0x24FF);
    range(0x2C00, 0x2DFF);
    range(0xA640, 0xA7FF);
    range(0xFF00, 0xFFEF);
    range(0x3000, 0x30FF);  // CJK punctuation and kana, and ideographs and Hangul, which the blocks pass by lead byte
    range(0x4DC0, 0x4E3F);
    range(0x9FC0, 0xA03F);
    range(0xBFC0, 0xC03F);
    range(0xD7A0, 0xD7FF);
    range(0x10400, 0x1044F);
    range(0x1E900, 0x1E94F);
    all += "\x80\xbf\xc0\xaf\xc1\xbf\xe0\x80\xaf\xed\xa0\x80\xf5\x80\xff\xc3\xe2\x82\xf0\x9f\xc3";
    // Between runs of ASCII, where the blocks' grid keeps to single bytes:
    // letters of two, three and four bytes, a mark after a letter and an
    // apostrophe of three, each followed by ASCII alone.
    const std::string run(130, 'q');
    std::string edges = "é" + run + "ὀ" + run + "𐐨" + run + "e\xcc\x81" + run + "l’" + run + "σ\xcc\x81ς" + run;
    for (size_t shift = 0; shift <= 64; ++shift) {
        for (const std::string& text : {std::string(shift, 'q') + all, std::string(shift, 'q') + edges}) {
            for (char mode : {'U', 'D', 'M'}) {
                ASSERT_EQ(Convert(GetParam(), text, mode, ChunkSize), Convert(Utf8Path::Portable, text, mode, ChunkSize))
                    << mode << " after " << shift << " bytes";
            }
        }
    }
}

// Dense and sparse text of every kind of piece, each length from none to
// a few blocks, cut into chunks of a random size.
TEST_P(Utf8Paths, RandomTextInChunksOfAnySize) {
    const std::vector<std::string> pieces = {"a", "Z", " ", "'", "3", "é", "É", "ÿ", "µ", "ß", "σ", "ς", "ά", "Ω",
                                             "ж", "Я", "ѐ", "ǅ", "ǆ", "ʒ", "ա", "Σ", "\xcc\x81", "’", "–", "„", "ⓐ",
                                             "ᾀ", "ὀ", "Ⱥ", "ａ", "𐐨", "😀", "\x80", "\xc3", "\xe2\x82", "\xf0\x9f",
                                             "\xff", "\xed\xa0\x80", "\xc0\xaf", "\n", "日", "바", "ー", "\xe6\x97", "一", "䷀"};
    std::mt19937 random(64);
    auto ascii = [&](size_t most) {
        std::string run(random() % most, ' ');
        for (char& c : run) c = pieces[random() % 5][0];
        return run;
    };
    for (int round = 0; round < 600; ++round) {
        // Runs of ASCII before and after, so that blocks of ASCII alone
        // meet the others and the chunk's end.
        std::string text = round % 2 == 0 ? "" : ascii(200);
        size_t count = random() % 400;
        bool dense = round % 3 != 0;
        for (size_t k = 0; k < count; ++k)
            text += dense || random() % 8 == 0 ? pieces[random() % pieces.size()] : pieces[random() % 5];
        text += ascii(300);
        size_t chunk = round % 4 == 0 ? ChunkSize : 1 + random() % 300;
        for (char mode : {'U', 'D', 'M'}) {
            ASSERT_EQ(Convert(GetParam(), text, mode, chunk), Convert(Utf8Path::Portable, text, mode, chunk))
                << mode << " round " << round << " chunk " << chunk;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, Utf8Paths, testing::ValuesIn(PathsHere()),
                         [](const testing::TestParamInfo<Utf8Path>& param) { return PathName(param.param); });
// None, on a processor family with no path of its own here.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Utf8Paths);

}  // namespace
