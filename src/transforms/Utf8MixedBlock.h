// The scalar part of a Mixedcase block of 64 bytes that the wide UTF-8
// paths share: its characters of three or four bytes and its marks, one
// by one through the case tables, as bit masks of the block's lanes. Plain
// code, so that each path's target takes it in where it calls it.
#pragma once

#include "transforms/Utf8CaseTables.h"
#include "transforms/Utf8Sequences.h"

#include <bit>
#include <cstdint>

// The lanes from j on, length of them (those past the block dropped).
constexpr uint64_t LanesOf(int j, int length) { return ((uint64_t{1} << length) - 1) << j; }

// A character of three or four bytes in a Mixedcase block.
struct LongOne {
    int Lane, Length;
    char32_t Code;
    const Utf8CaseEntry* Entry;
};

// The characters that start in the lanes of starts, of the block at p
// with left bytes to the end: each noted in longOnes (count of them), the
// lanes of the letters and apostrophes set in longWords, the lane of each
// mark in marks. A character that runs on past the block ends it there:
// length becomes its lane.
inline void CollectLongOnes(const uint8_t* p, int left, uint64_t starts, LongOne* longOnes, int& count,
                            uint64_t& marks, uint64_t& longWords, int& length) {
    for (; starts != 0; starts &= starts - 1) {
        int j = std::countr_zero(starts);
        char32_t c = 0;
        int n = DecodeAt(p + j, left - j, c);
        if (n == 0) continue;  // a byte that starts none: no word
        if (j + n > 64) {
            length = j;
            break;
        }
        const Utf8CaseEntry& e = Utf8CaseOf(c);
        longOnes[count++] = {j, n, c, &e};
        if (e.Kind == Utf8Letter || e.Kind == Utf8Apostrophe) longWords |= LanesOf(j, n);
        if (e.Kind == Utf8Mark) marks |= uint64_t{1} << j;
    }
}

// Each mark of marks joined, in order, to the word of the character
// before it (state tells of the one before the block): its bytes set in
// words. A mark of twoMarks is two bytes long, the others in longOnes.
inline void JoinMarks(uint64_t marks, uint64_t twoMarks, bool state, const LongOne* longOnes, uint64_t& words) {
    for (; marks != 0; marks &= marks - 1) {
        int j = std::countr_zero(marks);
        bool joined = j == 0 ? state : (words >> (j - 1) & 1) != 0;
        if (!joined) continue;
        int n = twoMarks >> j & 1 ? 2 : 0;
        for (int q = 0; n == 0; ++q)
            if (longOnes[q].Lane == j) n = longOnes[q].Length;
        words |= LanesOf(j, n);
    }
}

// The longer letters of the block at p put in, once it is stored: lower
// case after a character of a word (afterWord), title case elsewhere.
inline void PutLongLetters(uint8_t* p, const LongOne* longOnes, int count, uint64_t afterWord) {
    for (int q = 0; q < count; ++q) {
        const LongOne& one = longOnes[q];
        if (one.Entry->Kind != Utf8Letter) continue;
        int32_t delta = afterWord >> one.Lane & 1 ? one.Entry->Lower : one.Entry->Title;
        if (delta != 0) EncodeAt(p + one.Lane, one.Length, static_cast<char32_t>(static_cast<int32_t>(one.Code) + delta));
    }
}
