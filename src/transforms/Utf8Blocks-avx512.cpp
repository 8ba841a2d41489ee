// Each block of 64 bytes is loaded once, with the 64 bytes one further on
// beside it: the ASCII letters change by a compare, a block of ASCII alone
// is stored at once. Otherwise every byte from C2 to DF before a
// continuation byte starts a character of two bytes; its pattern and its
// distance come from the pattern tables by byte shuffles, the new lead
// byte is computed in its own lane and the new continuation byte in the
// same lane, then moved one lane on. The continuation of a character that
// the block's last byte starts belongs to the next block, which takes it
// from here rather than from memory: a load that overlaps the store just
// made waits for it, and beginning the next block at that character costs
// a fifth more. Longer characters, and bytes from E0 up that start none,
// go one by one through the case tables after the block is stored. Mixedcase marks the bytes of each block's characters
// that belong to a word, shifts that mask one lane on so that each
// character sees the one before it, and takes a letter's title or lower
// case from two sets of pattern tables; its blocks begin at a character's
// start. Only the functions of this file carry the wide target.
#include "transforms/Utf8Blocks.h"

#if defined(CC_UTF8_AVX512)

#include "transforms/CaseTransformsPaths.h"
#include "transforms/Utf8CaseTables.h"
#include "transforms/Utf8LongCharacters.h"
#include "transforms/Utf8MixedBlock.h"
#include "transforms/Utf8PatternTables.h"
#include "transforms/Utf8Sequences.h"

#include <bit>

// A test build compiles this file a second time against a scalar model of
// the intrinsics (CC_AVX512_MODEL names its header), so that the path runs
// on any processor.
#if defined(CC_AVX512_MODEL)
#include CC_AVX512_MODEL
#define CC_AVX512
#else
#include <immintrin.h>
#define CC_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#endif

namespace {

// One set of pattern tables in registers.
struct Patterns {
    __m512i Rows[6];  // three tables of 128 bytes, for the leads C2-C9, CA-D1, D2 on
    __m512i Add[4];   // two of 128
    __m512i Step[4];
};

CC_AVX512 inline __m512i Load(const void* p) { return _mm512_loadu_si512(p); }
CC_AVX512 inline __m512i Splat(int c) { return _mm512_set1_epi8(static_cast<char>(c)); }

CC_AVX512 void LoadPatterns(const Utf8PatternTables& t, Patterns& v) {
    for (int k = 0; k < 6; ++k) v.Rows[k] = Load(t.Rows + 64 * k);
    for (int k = 0; k < 4; ++k) {
        v.Add[k] = Load(t.Add + 64 * k);
        v.Step[k] = Load(t.LeadStep + 64 * k);
    }
}

// Lane k takes lane k - 1 (lane 0 its own), the shift that moves each
// new continuation byte from its lead's lane to its own.
CC_AVX512 inline __m512i OneLaneOn() {
    return _mm512_set_epi8(62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40,
                           39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
                           16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0);
}

// The entry of a table of 256 bytes (four registers) for each lane's index.
CC_AVX512 inline __m512i Look256(const __m512i* table, __m512i index) {
    __m512i low = _mm512_permutex2var_epi8(table[0], index, table[1]);
    __m512i high = _mm512_permutex2var_epi8(table[2], index, table[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

// The pattern table entry of each lane's two-byte character, from off (its
// lead byte less 0xC2) and k (its continuation's six bits).
CC_AVX512 inline __m512i EntryOf(const Patterns& t, __m512i off, __m512i k) {
    off = _mm512_min_epu8(off, Splat(Utf8PatternLeads));
    __m512i row = _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(off, Splat(7)), 4),
                                  _mm512_and_si512(_mm512_srli_epi16(k, 2), Splat(0x0F)));
    __m512i pattern = _mm512_permutex2var_epi8(t.Rows[0], row, t.Rows[1]);
    pattern = _mm512_mask_blend_epi8(_mm512_cmpge_epu8_mask(off, Splat(8)), pattern,
                                     _mm512_permutex2var_epi8(t.Rows[2], row, t.Rows[3]));
    pattern = _mm512_mask_blend_epi8(_mm512_cmpge_epu8_mask(off, Splat(16)), pattern,
                                     _mm512_permutex2var_epi8(t.Rows[4], row, t.Rows[5]));
    // Patterns number below 64, so the shift keeps to each byte.
    return _mm512_or_si512(_mm512_slli_epi16(pattern, 2), _mm512_and_si512(k, Splat(3)));
}

// The new lead byte in each lead's lane, and its new continuation byte in
// the same lane, from what k gains and what the lead gains.
CC_AVX512 inline void NewBytes(__m512i v, __m512i k, __m512i add, __m512i step, __m512i& lead,
                               __m512i& continuation) {
    __m512i newK = _mm512_add_epi8(k, add);
    lead = _mm512_add_epi8(v, step);
    lead = _mm512_mask_add_epi8(lead, _mm512_cmpge_epu8_mask(newK, Splat(64)), lead, Splat(1));
    continuation = _mm512_or_si512(_mm512_and_si512(newK, Splat(0x3F)), Splat(0x80));
}

}  // namespace

bool Avx512Utf8Runs() {
#if defined(CC_AVX512_MODEL)
    return true;
#else
    // Also false where the system does not save the 64-byte registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
#endif
}

CC_AVX512 int Avx512Utf8UpDown(uint8_t* p, int from, int end, char mode) {
    bool up = mode == 'U';
    Patterns t;
    LoadPatterns(up ? Utf8UpcasePatterns : Utf8DowncasePatterns, t);
    const __m512i changing[2] = {Load(Utf8ThreeBytesThatChange.Bits), Load(Utf8ThreeBytesThatChange.Bits + 64)};
    const __m512i letterFrom = Splat(up ? 'a' : 'A');
    const __m512i flipBy = Splat(up ? -0x20 : 0x20);
    const __m512i before = OneLaneOn();
    const __m512i bitOf = _mm512_set1_epi64(0x8040201008040201);  // byte n: 1 << n
    __m512i held = _mm512_setzero_si512();  // lane 0: the continuation the block before made
    __mmask64 holding = 0;
    int i = from;
    auto flip = [&](__m512i v) CC_AVX512 {
        __mmask64 letters = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, letterFrom), Splat(26));
        return _mm512_mask_add_epi8(v, letters, v, flipBy);
    };
    for (; i + 65 <= end; i += 64) {
        // ASCII alone, two blocks at a time. A held continuation byte is
        // from 0x80 up in memory too, so it never takes this way.
        for (; i + 129 <= end; i += 128) {
            __m512i a = Load(p + i), b = Load(p + i + 64);
            if (_mm512_movepi8_mask(_mm512_or_si512(a, b)) != 0) break;
            _mm512_storeu_si512(p + i, flip(a));
            _mm512_storeu_si512(p + i + 64, flip(b));
        }
        if (i + 65 > end) break;
        __m512i v = Load(p + i);
        if (_mm512_movepi8_mask(v) == 0) {
            _mm512_storeu_si512(p + i, flip(v));
            continue;
        }
        v = _mm512_mask_mov_epi8(v, holding, held);
        holding = 0;
        __m512i out = flip(v);
        __m512i next = Load(p + i + 1);
        __m512i off = _mm512_sub_epi8(v, Splat(0xC2));
        __mmask64 leads = _mm512_cmplt_epu8_mask(off, Splat(0x1E)) & _mm512_cmplt_epi8_mask(next, Splat(-64));
        __mmask64 longs = _mm512_cmpge_epu8_mask(v, Splat(0xE0));
        if (longs != 0) {
            // Most characters of three bytes are punctuation and symbols,
            // whose whole blocks have no case: they are passed here.
            __mmask64 threes = longs & _mm512_cmplt_epu8_mask(v, Splat(0xF0));
            __m512i block = _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(v, Splat(0x0F)), 3),
                                            _mm512_and_si512(_mm512_srli_epi16(next, 3), Splat(0x07)));
            __m512i bits = _mm512_permutex2var_epi8(changing[0], block, changing[1]);
            __m512i bit = _mm512_shuffle_epi8(bitOf, _mm512_and_si512(next, Splat(7)));
            longs &= ~threes | _mm512_test_epi8_mask(bits, bit);
        }
        if (leads != 0) {
            __m512i k = _mm512_and_si512(next, Splat(0x3F));
            __m512i entry = EntryOf(t, off, k);
            __m512i lead, continuation;
            NewBytes(v, k, Look256(t.Add, entry), Look256(t.Step, entry), lead, continuation);
            out = _mm512_mask_mov_epi8(out, leads, lead);
            out = _mm512_mask_mov_epi8(out, leads << 1, _mm512_permutex2var_epi8(continuation, before, continuation));
            if (leads >> 63) {
                held = _mm512_permutex2var_epi8(continuation, Splat(63), continuation);
                holding = 1;
            }
        }
        _mm512_storeu_si512(p + i, out);
        for (; longs != 0; longs &= longs - 1) ConvertLongCharacter(p, i + std::countr_zero(longs), end, up);
    }
    _mm512_mask_storeu_epi8(p + i, holding, held);
    // The ASCII letters of the last bytes, which the walk leaves.
    for (int k = i; k < end; k += 64) {
        __mmask64 in = end - k >= 64 ? ~__mmask64{0} : (__mmask64{1} << (end - k)) - 1;
        _mm512_mask_storeu_epi8(p + k, in, flip(_mm512_maskz_loadu_epi8(in, p + k)));
    }
    return i;
}

CC_AVX512 int Avx512Utf8Mixed(uint8_t* p, int from, int end, bool& inWord) {
    Patterns first, later;
    LoadPatterns(Utf8FirstLetterPatterns, first);
    LoadPatterns(Utf8LaterLetterPatterns, later);
    __m512i word[4], mark[4];
    for (int k = 0; k < 4; ++k) {
        word[k] = Load(Utf8TwoByteKindsOf.Word + 64 * k);
        mark[k] = Load(Utf8TwoByteKindsOf.Mark + 64 * k);
    }
    const __m512i before = OneLaneOn();
    const __m512i bitOf = _mm512_set1_epi64(0x8040201008040201);  // byte n: 1 << n
    bool state = inWord;
    int i = from;
    LongOne longOnes[22];
    while (i + 66 <= end) {
        __m512i v = Load(p + i);
        __mmask64 high = _mm512_movepi8_mask(v);
        if (high == 0) {
            // The ASCII transform has done all but the first byte, which it
            // took for a word's first after a byte from 0x80 up; the blocks
            // of ASCII alone after this one it has done whole.
            if (state && static_cast<uint8_t>((p[i] | 0x20) - 'a') < 26) p[i] = static_cast<uint8_t>(p[i] | 0x20);
            for (i += 64; i + 194 <= end; i += 128)
                if (_mm512_movepi8_mask(_mm512_or_si512(Load(p + i), Load(p + i + 64))) != 0) break;
            state = IsWordByte(p[i - 1]);
            continue;
        }
        __m512i next = Load(p + i + 1), after = Load(p + i + 2);
        __m512i off = _mm512_sub_epi8(v, Splat(0xC2));
        __mmask64 twos = _mm512_cmplt_epu8_mask(off, Splat(0x1E)) & _mm512_cmplt_epi8_mask(next, Splat(-64));
        // U+2000 to U+203F, the spaces, dashes, quotes and ellipsis of
        // prose, none of them a letter or a mark; U+2019 is an apostrophe
        // (Utf8PatternTables.h holds the case tables to that).
        __mmask64 punctuation = _mm512_cmpeq_epi8_mask(v, Splat(0xE2)) & _mm512_cmpeq_epi8_mask(next, Splat(0x80)) &
                                _mm512_cmplt_epi8_mask(after, Splat(-64));
        // The block ends before a character that runs on past it; the next
        // block begins with that character.
        int length = 64;
        if (twos >> 63) length = 63;
        if (punctuation >> 62 & 1) length = 62;
        else if (punctuation >> 63) length = 63;
        int longCount = 0;
        uint64_t marks = 0, longWords = 0;
        CollectLongOnes(p + i, end - i, _mm512_cmpge_epu8_mask(v, Splat(0xE0)) & ~punctuation, longOnes, longCount,
                        marks, longWords, length);
        __mmask64 inBlock = length == 64 ? ~__mmask64{0} : LanesOf(0, length);
        twos &= inBlock;
        punctuation &= inBlock;
        __m512i k = _mm512_and_si512(next, Splat(0x3F));
        __m512i kindAt = _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(off, Splat(0x1F)), 3),
                                         _mm512_and_si512(_mm512_srli_epi16(k, 3), Splat(7)));
        __m512i bit = _mm512_shuffle_epi8(bitOf, _mm512_and_si512(k, Splat(7)));
        __mmask64 twoWords = twos & _mm512_test_epi8_mask(Look256(word, kindAt), bit);
        __mmask64 twoMarks = twos & _mm512_test_epi8_mask(Look256(mark, kindAt), bit);
        __mmask64 letters = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(_mm512_or_si512(v, Splat(0x20)), Splat('a')), Splat(26)) &
                            ~high & inBlock;
        __mmask64 apostrophes = punctuation & _mm512_cmpeq_epi8_mask(after, Splat(0x99));
        // Each byte of a character that belongs to a word.
        uint64_t words = letters | (_mm512_cmpeq_epi8_mask(v, Splat('\'')) & inBlock) | twoWords | twoWords << 1 |
                         apostrophes | apostrophes << 1 | apostrophes << 2 | longWords;
        // A mark goes with the character before it, in order.
        JoinMarks((marks | twoMarks) & inBlock, twoMarks, state, longOnes, words);
        __mmask64 afterWord = words << 1 | (state ? 1 : 0);
        __m512i out = _mm512_mask_mov_epi8(v, letters & afterWord, _mm512_or_si512(v, Splat(0x20)));
        out = _mm512_mask_mov_epi8(out, letters & ~afterWord, _mm512_and_si512(v, Splat(0xDF)));
        if (twos != 0) {
            __m512i atFirst = EntryOf(first, off, k), atLater = EntryOf(later, off, k);
            __m512i add = _mm512_mask_blend_epi8(afterWord, Look256(first.Add, atFirst), Look256(later.Add, atLater));
            __m512i step = _mm512_mask_blend_epi8(afterWord, Look256(first.Step, atFirst), Look256(later.Step, atLater));
            __m512i lead, continuation;
            NewBytes(v, k, add, step, lead, continuation);
            out = _mm512_mask_mov_epi8(out, twos, lead);
            out = _mm512_mask_mov_epi8(out, twos << 1, _mm512_permutex2var_epi8(continuation, before, continuation));
        }
        _mm512_storeu_si512(p + i, out);
        PutLongLetters(p + i, longOnes, longCount, afterWord);
        state = (words >> (length - 1) & 1) != 0;
        i += length;
    }
    inWord = state;
    return i;
}

CC_AVX512 bool Avx512AnyHigh(const uint8_t* p, int from, int end) {
    int k = from;
    for (; k + 256 <= end; k += 256) {
        __m512i a = _mm512_ternarylogic_epi32(Load(p + k), Load(p + k + 64), Load(p + k + 128), 0xFE);
        if (_mm512_movepi8_mask(_mm512_or_si512(a, Load(p + k + 192))) != 0) return true;
    }
    for (; k + 64 <= end; k += 64)
        if (_mm512_movepi8_mask(Load(p + k)) != 0) return true;
    uint8_t all = 0;
    for (; k < end; ++k) all = static_cast<uint8_t>(all | p[k]);
    return all >= 0x80;
}

#endif
