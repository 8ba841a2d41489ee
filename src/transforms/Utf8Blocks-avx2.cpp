// Each block of 64 bytes is two registers of 32, loaded once: the ASCII
// letters change by a compare, a block of ASCII alone is stored at once.
// AVX2's byte shuffles reach 16 bytes, too few for the pattern tables of
// the 64-byte path (taking one lead byte at a time measured slower), so
// the two-byte characters take their new bytes by gathers from a table of
// 2,048 pairs: no two lanes 2m and 2m + 1 both start one, so each such two
// lanes gather one pair, for the character at the even lane or at the odd
// one. The new continuation of a character that a block's last byte
// starts is written after the next block is stored, which would wait for
// it. Characters of three bytes whose lead byte starts nothing with a
// case (the CJK and Hangul leads among them) and U+2000 to U+203F (the
// dashes, quotes and ellipsis of prose) are passed by their bytes; the
// rest go one by one through the case tables. Mixedcase gathers both pairs
// of each character (for a word's first letter and for a later one) and
// what it is, marks the bytes of each block's characters that belong to a
// word, shifts that mask one lane on so that each character sees the one
// before it, and puts in letters and pairs by lane masks; its blocks begin
// at a character's start, and the CJK ideographs and Hangul syllables pass
// by lead byte, as letters without a case. Only the functions of this file
// carry the avx2 target.
#include "transforms/Utf8Blocks.h"

#if defined(CC_UTF8_AVX2)

#include "transforms/CaseTransformsPaths.h"
#include "transforms/Utf8CaseTables.h"
#include "transforms/Utf8LongCharacters.h"
#include "transforms/Utf8MixedBlock.h"
#include "transforms/Utf8NarrowCases.h"
#include "transforms/Utf8PatternTables.h"
#include "transforms/Utf8Sequences.h"

#include <immintrin.h>

#include <bit>

#define CC_AVX2 __attribute__((target("avx2,bmi")))

namespace {

// The new bytes of each character of two bytes, as they lie in memory
// (lead byte first), by its eleven bits: Upcase, Downcase, Mixedcase's
// first letter of a word and its later letters.
struct TwoByteCases {
    uint16_t Pair[4][0x800];
};

constexpr uint16_t PairOf(char32_t c) {
    uint8_t bytes[2] = {static_cast<uint8_t>(0xC0 | c >> 6), static_cast<uint8_t>(0x80 | (c & 0x3F))};
    if constexpr (std::endian::native == std::endian::little) return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    else return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

constexpr TwoByteCases MakeTwoByteCases() {
    TwoByteCases t{};
    for (char32_t c = 0x80; c < 0x800; ++c)
        for (int k = 0; k < 4; ++k) t.Pair[k][c] = PairOf(Utf8NarrowCases.To[k][c]);
    return t;
}

constexpr TwoByteCases TwoBytes = MakeTwoByteCases();

// Upcase's and Downcase's pairs, four bytes each, as a gather reads them.
struct UpDownPairs {
    uint32_t Of[2][0x800];
};

constexpr UpDownPairs MakeUpDownPairs() {
    UpDownPairs t{};
    for (int mode = 0; mode < 2; ++mode)
        for (int c = 0; c < 0x800; ++c) t.Of[mode][c] = TwoBytes.Pair[mode][c];
    return t;
}

constexpr UpDownPairs UpDownPairsOf = MakeUpDownPairs();

// By the low four bits of a lead byte from E0 to EF: 0xFF where none of
// the 4,096 characters it starts has an upper or lower case of three
// bytes, so that Upcase and Downcase pass it, valid or not.
struct CaselessLeads {
    uint8_t Of[16];
};

constexpr CaselessLeads MakeCaselessLeads() {
    CaselessLeads t{};
    for (int lead = 0; lead < 16; ++lead) {
        bool any = false;
        for (int k = 0; k < 8; ++k) any = any || Utf8ThreeBytesThatChange.Bits[lead * 8 + k] != 0;
        t.Of[lead] = any ? 0 : 0xFF;
    }
    return t;
}

constexpr CaselessLeads Caseless = MakeCaselessLeads();

// Whether the character of three bytes at p (valid) is in a block of 64
// that holds one with a case.
inline bool MayChange(const uint8_t* p) {
    unsigned block = (p[0] & 0x0Fu) << 6 | (p[1] & 0x3Fu);
    return (Utf8ThreeBytesThatChange.Bits[block >> 3] >> (block & 7) & 1) != 0;
}

CC_AVX2 inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
CC_AVX2 inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
CC_AVX2 inline __m256i Splat(int c) { return _mm256_set1_epi8(static_cast<char>(c)); }
CC_AVX2 inline uint32_t Bits(__m256i v) { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }
CC_AVX2 inline uint64_t Bits64(__m256i low, __m256i high) { return Bits(low) | uint64_t{Bits(high)} << 32; }

// All ones in the lanes holding Lo to Lo + 25: the lanes are moved so
// that the range starts at -128, where a signed compare ends it.
template <uint8_t Lo>
CC_AVX2 inline __m256i InLetterRange(__m256i v) {
    return _mm256_cmpgt_epi8(Splat(0x80 + 26), _mm256_add_epi8(v, Splat(0x80 - Lo)));
}

template <uint8_t Lo>
CC_AVX2 inline __m256i Flip(__m256i v) {
    return _mm256_xor_si256(v, _mm256_and_si256(InLetterRange<Lo>(v), Splat(0x20)));
}

// The ASCII letters, of either case.
CC_AVX2 inline __m256i LetterLanes(__m256i v) { return InLetterRange<'a'>(_mm256_or_si256(v, Splat(0x20))); }

// The lanes where a character of two bytes starts: a byte from C2 to DF
// (as signed numbers -62 to -33) before a continuation byte (-128 to -65).
CC_AVX2 inline __m256i TwoByteStarts(__m256i v, __m256i next) {
    __m256i lead = _mm256_cmpgt_epi8(Splat(-128 + 0x1E), _mm256_add_epi8(v, Splat(0x80 - 0xC2)));
    return _mm256_and_si256(lead, _mm256_cmpgt_epi8(Splat(-64), next));
}

CC_AVX2 inline __m256i AtLeast(__m256i v, int c) { return _mm256_cmpeq_epi8(_mm256_max_epu8(v, Splat(c)), v); }

// The bytes from E0 up that Upcase and Downcase have to look at: all but
// the three-byte leads that start nothing with a case and U+2000 to
// U+203F.
CC_AVX2 inline __m256i LongStarts(__m256i v, __m256i next, __m256i caseless) {
    __m256i longs = AtLeast(v, 0xE0);
    // Less 0x70, E0 to EF index the table and F0 to FF (now with bit 7
    // set) take 0 from it; what the bytes below E0 take is of no use.
    __m256i passed = _mm256_shuffle_epi8(caseless, _mm256_sub_epi8(v, Splat(0x70)));
    passed = _mm256_or_si256(passed, _mm256_and_si256(_mm256_cmpeq_epi8(v, Splat(0xE2)), _mm256_cmpeq_epi8(next, Splat(0x80))));
    return _mm256_andnot_si256(passed, longs);
}

CC_AVX2 inline __m256i CaselessTable() {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Caseless.Of)));
}

// The eleven bits of the character that starts at each two lanes' even
// lane where even is set, else at their odd lane, its lead byte first.
CC_AVX2 inline __m256i IndexOf(__m256i v, __m256i next, __m256i even) {
    __m256i w = _mm256_and_si256(_mm256_blendv_epi8(next, v, even), _mm256_set1_epi16(0x3F1F));
    return _mm256_maddubs_epi16(w, _mm256_set1_epi16(0x0140));  // lead * 64 + continuation
}

// Lane k takes lane k - 1 of v, lane 0 the last lane of before.
CC_AVX2 inline __m256i OneLaneOn(__m256i v, __m256i before) {
    return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(before, v, 0x21), 15);
}

// The new bytes of the characters of two bytes that start in the lanes of
// v (starts), put over out. No two lanes 2m and 2m + 1 both start one, so
// each such two lanes take one pair from the table, gathered by the
// index of the character at the even lane or at the odd one; a pair for
// an odd lane lands one lane on, its continuation in the next register
// where the lane is the last: gotBefore and oddBefore are the pairs and
// the odd starts of the 32 lanes before, got and odd this one's.
CC_AVX2 inline __m256i PutPairs(__m256i out, __m256i v, __m256i next, __m256i starts, const uint32_t* pairs,
                                __m256i gotBefore, __m256i oddBefore, __m256i& got, __m256i& odd) {
    __m256i even = _mm256_srai_epi16(_mm256_slli_epi16(starts, 8), 15);
    __m256i index = IndexOf(v, next, even);
    const __m256i zero = _mm256_setzero_si256();
    const int* base = reinterpret_cast<const int*>(pairs);
    __m256i low = _mm256_i32gather_epi32(base, _mm256_unpacklo_epi16(index, zero), 4);
    __m256i high = _mm256_i32gather_epi32(base, _mm256_unpackhi_epi16(index, zero), 4);
    got = _mm256_packus_epi32(low, high);
    out = _mm256_blendv_epi8(out, got, even);
    odd = _mm256_and_si256(starts, _mm256_set1_epi16(static_cast<short>(0xFF00)));
    __m256i oddLanes = _mm256_or_si256(odd, OneLaneOn(odd, oddBefore));
    return _mm256_blendv_epi8(out, OneLaneOn(got, gotBefore), oddLanes);
}

template <uint8_t Lo>
CC_AVX2 int UpDown(uint8_t* p, int from, int end, const uint32_t* pairs, bool up) {
    const __m256i caseless = CaselessTable();
    uint8_t held = 0;  // the new continuation of a character that the block before ended with
    bool holding = false;
    int i = from;
    for (; i + 65 <= end; i += 64) {
        __m256i a = Load(p + i), b = Load(p + i + 32);
        if (Bits(_mm256_or_si256(a, b)) == 0) {
            Store(p + i, Flip<Lo>(a));
            Store(p + i + 32, Flip<Lo>(b));
            // A run of ASCII alone goes on two blocks at a time; text of
            // mixed scripts does not make the test for it.
            for (; i + 193 <= end; i += 128) {
                __m256i c = Load(p + i + 64), d = Load(p + i + 96), e = Load(p + i + 128), f = Load(p + i + 160);
                if (Bits(_mm256_or_si256(_mm256_or_si256(c, d), _mm256_or_si256(e, f))) != 0) break;
                Store(p + i + 64, Flip<Lo>(c));
                Store(p + i + 96, Flip<Lo>(d));
                Store(p + i + 128, Flip<Lo>(e));
                Store(p + i + 160, Flip<Lo>(f));
            }
            continue;
        }
        // The continuation held from the block before goes in after this
        // block's stores, which would otherwise wait for it.
        bool put = holding;
        uint8_t putByte = held;
        holding = false;
        __m256i nextA = Load(p + i + 1), nextB = Load(p + i + 33);
        uint64_t twos = Bits64(TwoByteStarts(a, nextA), TwoByteStarts(b, nextB));
        uint64_t longs = Bits64(LongStarts(a, nextA, caseless), LongStarts(b, nextB, caseless));
        __m256i outA = Flip<Lo>(a), outB = Flip<Lo>(b);
        if (twos != 0) {
            __m256i startsA = TwoByteStarts(a, nextA), startsB = TwoByteStarts(b, nextB);
            __m256i gotA, oddA, zero = _mm256_setzero_si256();
            outA = PutPairs(outA, a, nextA, startsA, pairs, zero, zero, gotA, oddA);
            __m256i gotB, oddB;
            outB = PutPairs(outB, b, nextB, startsB, pairs, gotA, oddA, gotB, oddB);
            if (twos >> 63) {
                held = static_cast<uint8_t>(_mm256_extract_epi8(gotB, 31));
                holding = true;
            }
        }
        Store(p + i, outA);
        Store(p + i + 32, outB);
        if (put) p[i] = putByte;
        for (; longs != 0; longs &= longs - 1) {
            int j = i + std::countr_zero(longs);
            if (!IsThreeBytesAt(p, j, end)) ConvertLongCharacter(p, j, end, up);
            else if (MayChange(p + j)) ConvertThreeBytes(p + j, up);
        }
    }
    if (holding) p[i] = held;
    // The ASCII letters of the last bytes, which the walk leaves.
    for (int k = i; k < end; ++k)
        if (static_cast<uint8_t>(p[k] - Lo) < 26) p[k] = static_cast<uint8_t>(p[k] ^ 0x20);
    return i;
}

}  // namespace

bool Avx2Utf8Runs() {
    // Also false where the system does not save the 32-byte registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
}

CC_AVX2 int Avx2Utf8UpDown(uint8_t* p, int from, int end, char mode) {
    if (mode == 'U') return UpDown<'a'>(p, from, end, UpDownPairsOf.Of[0], true);
    return UpDown<'A'>(p, from, end, UpDownPairsOf.Of[1], false);
}

namespace {

// Mixedcase's new bytes of each character of two bytes, four to an entry:
// as a word's first letter in the low two, as a later one in the high
// two. What the character is takes the place of the top two bits of the
// first continuation byte, which are always 10 and are put back: 01 for
// a letter or an apostrophe, 10 for a mark.
struct MixedPairs {
    uint32_t Of[0x800];
};

constexpr MixedPairs MakeMixedPairs() {
    MixedPairs t{};
    constexpr int Shift = std::endian::native == std::endian::little ? 14 : 6;
    for (unsigned c = 0; c < 0x800; ++c) {
        uint32_t first = TwoBytes.Pair[2][c], later = TwoBytes.Pair[3][c];
        uint32_t kind = Utf8NarrowCases.Word[c] == 1 ? 1 : Utf8NarrowCases.Word[c] == 2 ? 2 : 0;
        first = (first & ~(uint32_t{3} << Shift)) | kind << Shift;
        t.Of[c] = first | later << 16;
    }
    return t;
}

constexpr MixedPairs Mixed = MakeMixedPairs();

// Each lane set whose bit of m is set.
CC_AVX2 inline __m256i LanesFromBits(uint32_t m) {
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3,
                                            3, 3, 3, 3, 3, 3, 3);
    const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    __m256i v = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(m)), spread);
    return _mm256_cmpeq_epi8(_mm256_and_si256(v, bit), bit);
}


// The 32 lanes' entries of Mixed, by the character at the even lane of
// each two or at the odd one, with its two pairs put in the character's
// lanes (the lanes between are of no use): first and later.
CC_AVX2 inline void MixedPairsOf(__m256i v, __m256i next, __m256i starts, __m256i firstBefore, __m256i laterBefore,
                                 __m256i& first, __m256i& later, __m256i& gotFirst, __m256i& gotLater) {
    __m256i even = _mm256_srai_epi16(_mm256_slli_epi16(starts, 8), 15);
    __m256i index = IndexOf(v, next, even);
    const __m256i zero = _mm256_setzero_si256(), low16 = _mm256_set1_epi32(0xFFFF);
    const int* base = reinterpret_cast<const int*>(Mixed.Of);
    __m256i low = _mm256_i32gather_epi32(base, _mm256_unpacklo_epi16(index, zero), 4);
    __m256i high = _mm256_i32gather_epi32(base, _mm256_unpackhi_epi16(index, zero), 4);
    gotFirst = _mm256_packus_epi32(_mm256_and_si256(low, low16), _mm256_and_si256(high, low16));
    gotLater = _mm256_packus_epi32(_mm256_srli_epi32(low, 16), _mm256_srli_epi32(high, 16));
    first = _mm256_blendv_epi8(OneLaneOn(gotFirst, firstBefore), gotFirst, even);
    later = _mm256_blendv_epi8(OneLaneOn(gotLater, laterBefore), gotLater, even);
}

// The lanes where a character from U+2000 to U+203F starts.
CC_AVX2 inline __m256i PunctuationStarts(__m256i v, __m256i next, __m256i after) {
    __m256i lead = _mm256_and_si256(_mm256_cmpeq_epi8(v, Splat(0xE2)), _mm256_cmpeq_epi8(next, Splat(0x80)));
    return _mm256_and_si256(lead, _mm256_cmpgt_epi8(Splat(-64), after));
}

// By the low four bits of a lead byte from E1 to EF but ED: 0xFF where
// every character it starts is a letter that Mixedcase leaves as it is
// (the CJK ideographs, the Hangul syllables), which belongs to a word
// and needs no look in the case tables. E0 and ED take second bytes of
// their own and are left out.
struct UncasedLetterLeads {
    uint8_t Of[16];
};

constexpr UncasedLetterLeads MakeUncasedLetterLeads() {
    UncasedLetterLeads t{};
    for (unsigned lead = 1; lead < 16; ++lead) {
        bool all = lead != 0xD;
        for (char32_t c = lead << 12; all && c < (lead + 1) << 12; ++c) {
            const Utf8CaseEntry& e = Utf8CaseOf(c);
            all = e.Kind == Utf8Letter && e.Title == 0 && e.Lower == 0;
        }
        t.Of[lead] = all ? 0xFF : 0;
    }
    return t;
}

constexpr UncasedLetterLeads UncasedLetters = MakeUncasedLetterLeads();

// E4 starts the first ideographs too (U+4E00 on), and before them more
// (U+4000 to U+4DBF): all but E4 B7, the hexagrams U+4DC0 to U+4DFF.
constexpr bool E4IsUncasedLettersButB7() {
    for (char32_t c = 0x4000; c < 0x5000; ++c) {
        const Utf8CaseEntry& e = Utf8CaseOf(c);
        bool letter = e.Kind == Utf8Letter && e.Title == 0 && e.Lower == 0;
        if (letter != ((c >> 6 & 0x3F) != 0x37)) return false;
    }
    return true;
}
static_assert(E4IsUncasedLettersButB7(), "E4 starts letters without a case but for E4 B7");

// The lanes where a valid character of three bytes starts that one of
// those leads begins, or E4 but E4 B7.
CC_AVX2 inline __m256i UncasedLetterStarts(__m256i v, __m256i next, __m256i after, __m256i leads) {
    __m256i threes = _mm256_andnot_si256(AtLeast(v, 0xF0), AtLeast(v, 0xE0));
    __m256i e4 = _mm256_andnot_si256(_mm256_cmpeq_epi8(next, Splat(0xB7)), _mm256_cmpeq_epi8(v, Splat(0xE4)));
    __m256i in = _mm256_and_si256(threes, _mm256_shuffle_epi8(leads, _mm256_and_si256(v, Splat(0x0F))));
    in = _mm256_or_si256(in, e4);
    __m256i continued = _mm256_and_si256(_mm256_cmpgt_epi8(Splat(-64), next), _mm256_cmpgt_epi8(Splat(-64), after));
    return _mm256_and_si256(in, continued);
}

}  // namespace

CC_AVX2 int Avx2Utf8Mixed(uint8_t* p, int from, int end, bool& inWord) {
    const __m256i letterLeads = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(UncasedLetters.Of)));
    bool state = inWord;
    int i = from;
    LongOne longOnes[22];
    while (i + 66 <= end) {
        __m256i a = Load(p + i), b = Load(p + i + 32);
        uint64_t high = Bits64(a, b);
        if (high == 0) {
            // The ASCII transform has done all but the first byte, which it
            // took for a word's first after a byte from 0x80 up; the blocks
            // of ASCII alone after this one it has done whole.
            if (state && static_cast<uint8_t>((p[i] | 0x20) - 'a') < 26) p[i] = static_cast<uint8_t>(p[i] | 0x20);
            for (i += 64; i + 194 <= end; i += 128) {
                __m256i any = _mm256_or_si256(_mm256_or_si256(Load(p + i), Load(p + i + 32)),
                                              _mm256_or_si256(Load(p + i + 64), Load(p + i + 96)));
                if (Bits(any) != 0) break;
            }
            state = IsWordByte(p[i - 1]);
            continue;
        }
        __m256i nextA = Load(p + i + 1), nextB = Load(p + i + 33);
        __m256i afterA = Load(p + i + 2), afterB = Load(p + i + 34);
        __m256i startsA = TwoByteStarts(a, nextA), startsB = TwoByteStarts(b, nextB);
        uint64_t twos = Bits64(startsA, startsB);
        // U+2000 to U+203F, the spaces, dashes, quotes and ellipsis of
        // prose, none of them a letter or a mark; U+2019 is an apostrophe.
        uint64_t punctuation = Bits64(PunctuationStarts(a, nextA, afterA), PunctuationStarts(b, nextB, afterB));
        // The block ends before a character that runs on past it; the next
        // block begins with that character.
        uint64_t uncased = Bits64(UncasedLetterStarts(a, nextA, afterA, letterLeads),
                                  UncasedLetterStarts(b, nextB, afterB, letterLeads));
        uint64_t threes = punctuation | uncased;
        int length = 64;
        if (twos >> 63) {
            length = 63;
            startsB = _mm256_andnot_si256(_mm256_setr_epi64x(0, 0, 0, static_cast<long long>(0xFF00000000000000ull)), startsB);
        }
        if (threes >> 62 & 1) length = 62;
        else if (threes >> 63) length = 63;
        int longCount = 0;
        uint64_t marks = 0, longWords = 0;
        CollectLongOnes(p + i, end - i, Bits64(AtLeast(a, 0xE0), AtLeast(b, 0xE0)) & ~threes, longOnes, longCount,
                        marks, longWords, length);
        uint64_t inBlock = length == 64 ? ~uint64_t{0} : LanesOf(0, length);
        twos &= inBlock;
        punctuation &= inBlock;
        uncased &= inBlock;
        __m256i firstA = a, laterA_pairs = a, firstB = b, laterB_pairs = b;
        uint64_t twoWords = 0, twoMarks = 0;
        if (twos != 0) {
            __m256i zero = _mm256_setzero_si256(), gotFirstA, gotLaterA, gotFirstB, gotLaterB;
            MixedPairsOf(a, nextA, startsA, zero, zero, firstA, laterA_pairs, gotFirstA, gotLaterA);
            MixedPairsOf(b, nextB, startsB, gotFirstA, gotLaterA, firstB, laterB_pairs, gotFirstB, gotLaterB);
            uint64_t continuations = twos << 1;
            uint64_t wordKind = Bits64(_mm256_slli_epi16(firstA, 1), _mm256_slli_epi16(firstB, 1)) & continuations;
            twoWords = wordKind | wordKind >> 1;
            twoMarks = (Bits64(firstA, firstB) & continuations) >> 1;
        }
        uint64_t letters = Bits64(LetterLanes(a), LetterLanes(b)) & inBlock;
        uint64_t quotes = Bits64(_mm256_cmpeq_epi8(a, Splat('\'')), _mm256_cmpeq_epi8(b, Splat('\''))) & inBlock;
        uint64_t apostrophes = punctuation & Bits64(_mm256_cmpeq_epi8(afterA, Splat(0x99)), _mm256_cmpeq_epi8(afterB, Splat(0x99)));
        // Each byte of a character that belongs to a word.
        uint64_t words = letters | quotes | twoWords | apostrophes | apostrophes << 1 | apostrophes << 2 | longWords |
                         uncased | uncased << 1 | uncased << 2;
        // A mark goes with the character before it, in order.
        JoinMarks((marks | twoMarks) & inBlock, twoMarks, state, longOnes, words);
        uint64_t afterWord = words << 1 | (state ? 1 : 0);
        // Each letter after a character of a word lowered, the others
        // raised; each pair of a character of two bytes taken as a later
        // or a first letter's by the lane of its lead byte.
        __m256i wordA = LanesFromBits(static_cast<uint32_t>(afterWord));
        __m256i wordB = LanesFromBits(static_cast<uint32_t>(afterWord >> 32));
        auto lettersOf = [&](__m256i v, __m256i after) CC_AVX2 {
            __m256i cased = _mm256_or_si256(_mm256_and_si256(v, Splat(0xDF)), _mm256_and_si256(after, Splat(0x20)));
            return _mm256_blendv_epi8(v, cased, LetterLanes(v));
        };
        __m256i outA = lettersOf(a, wordA), outB = lettersOf(b, wordB);
        if (twos != 0) {
            __m256i zero = _mm256_setzero_si256();
            auto pairsOf = [&](__m256i out, __m256i starts, __m256i startsBefore, __m256i after, __m256i afterBefore,
                               __m256i firstPairs, __m256i laterPairs) CC_AVX2 {
                __m256i continuations = OneLaneOn(starts, startsBefore);
                __m256i later = _mm256_or_si256(after, OneLaneOn(after, afterBefore));
                // The top bits of the first pairs' continuations, which told what they are, as they were.
                __m256i plain = _mm256_or_si256(_mm256_and_si256(firstPairs, Splat(0x3F)), Splat(0x80));
                firstPairs = _mm256_blendv_epi8(firstPairs, plain, continuations);
                out = _mm256_blendv_epi8(out, firstPairs, _mm256_or_si256(starts, continuations));
                return _mm256_blendv_epi8(out, laterPairs, later);
            };
            __m256i laterA = _mm256_and_si256(wordA, startsA), laterB = _mm256_and_si256(wordB, startsB);
            outA = pairsOf(outA, startsA, zero, laterA, zero, firstA, laterA_pairs);
            outB = pairsOf(outB, startsB, startsA, laterB, laterA, firstB, laterB_pairs);
        }
        Store(p + i, outA);
        Store(p + i + 32, outB);
        PutLongLetters(p + i, longOnes, longCount, afterWord);
        state = (words >> (length - 1) & 1) != 0;
        i += length;
    }
    inWord = state;
    return i;
}

CC_AVX2 bool Avx2AnyHigh(const uint8_t* p, int from, int end) {
    int k = from;
    for (; k + 128 <= end; k += 128) {
        __m256i any = _mm256_or_si256(_mm256_or_si256(Load(p + k), Load(p + k + 32)),
                                      _mm256_or_si256(Load(p + k + 64), Load(p + k + 96)));
        if (Bits(any) != 0) return true;
    }
    for (; k + 32 <= end; k += 32)
        if (Bits(Load(p + k)) != 0) return true;
    uint8_t all = 0;
    for (; k < end; ++k) all = static_cast<uint8_t>(all | p[k]);
    return all >= 0x80;
}

#endif
