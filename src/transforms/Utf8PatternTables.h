// The case changes of the characters of two bytes, in a form that a
// vector path looks up for 64 bytes at once with byte shuffles of 128-byte
// tables. A character is its lead byte L (C2 to DF) and a continuation
// byte with six bits k. Its four-character group (L, k / 4) names one of
// a few dozen patterns, the four distances to their cases; the distance
// then tells what k gains modulo 64 and what L gains besides the carry out
// of k. Made from the case tables when the program is compiled, so the
// vector path changes exactly the characters the tables change.
#pragma once

#include "transforms/Utf8CaseTables.h"

#include <cstdint>

// The lead bytes with rows of their own: C2 to D6, the last that a
// character with a case of two bytes has. Every later lead takes one row
// more, in which nothing changes.
constexpr int Utf8PatternLeads = 21;
constexpr int Utf8PatternRows = (Utf8PatternLeads + 1) * 16;
constexpr int Utf8PatternsMax = 64;

struct Utf8PatternTables {
    uint8_t Rows[3 * 128];     // by (min(L - 0xC2, Utf8PatternLeads)) * 16 + k / 4: the pattern
    uint8_t Add[256];          // by pattern * 4 + k % 4: what k gains, modulo 64
    int8_t LeadStep[256];      // and what L gains before the carry
    bool Fits;                 // the patterns fit and no later lead changes
};

// Upcase's and Downcase's changes, and Mixedcase's for a word's first
// letter and for its others (letters only; every other character stays).
enum class Utf8PatternCase : uint8_t { Upper, Lower, FirstLetter, LaterLetter };

constexpr int32_t Utf8PatternDistance(const Utf8CaseEntry& e, Utf8PatternCase which) {
    switch (which) {
        case Utf8PatternCase::Upper: return e.Upper;
        case Utf8PatternCase::Lower: return e.Lower;
        case Utf8PatternCase::FirstLetter: return e.Kind == Utf8Letter ? e.Title : 0;
        case Utf8PatternCase::LaterLetter: return e.Kind == Utf8Letter ? e.Lower : 0;
    }
    return 0;
}

constexpr Utf8PatternTables MakeUtf8PatternTables(Utf8PatternCase which) {
    Utf8PatternTables t{};
    int32_t patterns[Utf8PatternsMax][4] = {};
    int count = 1;  // pattern 0 changes nothing
    t.Fits = true;
    for (int row = 0; row < Utf8PatternRows; ++row) {
        int lead = row / 16, quarter = row % 16;
        int32_t d[4] = {};
        if (lead < Utf8PatternLeads) {
            for (int r = 0; r < 4; ++r) {
                char32_t c = static_cast<char32_t>((lead + 2) * 64 + quarter * 4 + r);
                const Utf8CaseEntry& e = Utf8CaseOf(c);
                d[r] = Utf8PatternDistance(e, which);
            }
        }
        int found = 0;
        while (found < count && !(patterns[found][0] == d[0] && patterns[found][1] == d[1] &&
                                  patterns[found][2] == d[2] && patterns[found][3] == d[3]))
            ++found;
        if (found == count) {
            if (count == Utf8PatternsMax) {
                t.Fits = false;
                return t;
            }
            for (int r = 0; r < 4; ++r) patterns[count][r] = d[r];
            ++count;
        }
        t.Rows[row] = static_cast<uint8_t>(found);
    }
    for (char32_t c = (Utf8PatternLeads + 2) * 64; c < 0x800; ++c) {
        const Utf8CaseEntry& e = Utf8CaseOf(c);
        if (Utf8PatternDistance(e, which) != 0) t.Fits = false;
    }
    for (int p = 0; p < count; ++p) {
        for (int r = 0; r < 4; ++r) {
            t.Add[p * 4 + r] = static_cast<uint8_t>(patterns[p][r] & 63);
            t.LeadStep[p * 4 + r] = static_cast<int8_t>(patterns[p][r] >> 6);  // rounds down
        }
    }
    return t;
}

inline constexpr Utf8PatternTables Utf8UpcasePatterns = MakeUtf8PatternTables(Utf8PatternCase::Upper);
inline constexpr Utf8PatternTables Utf8DowncasePatterns = MakeUtf8PatternTables(Utf8PatternCase::Lower);
inline constexpr Utf8PatternTables Utf8FirstLetterPatterns = MakeUtf8PatternTables(Utf8PatternCase::FirstLetter);
inline constexpr Utf8PatternTables Utf8LaterLetterPatterns = MakeUtf8PatternTables(Utf8PatternCase::LaterLetter);
static_assert(Utf8UpcasePatterns.Fits && Utf8DowncasePatterns.Fits && Utf8FirstLetterPatterns.Fits &&
                  Utf8LaterLetterPatterns.Fits,
              "the cases of two-byte characters fit the vector path's patterns");

// What Mixedcase asks of each character of two bytes, by lead byte L (C2
// to DF) and continuation bits k: bit k % 8 of byte (L - 0xC2) * 8 + k / 8
// is set in Word where it is a letter or an apostrophe, in Mark where it
// is a combining mark, which goes with the character before it.
struct Utf8TwoByteKinds {
    uint8_t Word[256];
    uint8_t Mark[256];
};

constexpr Utf8TwoByteKinds MakeUtf8TwoByteKinds() {
    Utf8TwoByteKinds t{};
    for (char32_t c = 0x80; c < 0x800; ++c) {
        Utf8Kind kind = Utf8CaseOf(c).Kind;
        unsigned at = c - 0x80;  // (L - 0xC2) * 64 + k
        uint8_t bit = static_cast<uint8_t>(1u << (at & 7));
        if (kind == Utf8Letter || kind == Utf8Apostrophe) t.Word[at >> 3] = static_cast<uint8_t>(t.Word[at >> 3] | bit);
        if (kind == Utf8Mark) t.Mark[at >> 3] = static_cast<uint8_t>(t.Mark[at >> 3] | bit);
    }
    return t;
}

inline constexpr Utf8TwoByteKinds Utf8TwoByteKindsOf = MakeUtf8TwoByteKinds();

// Mixedcase's blocks take U+2000 to U+203F (E2 80 80 to E2 80 BF) by their
// bytes alone, without a look in the case tables: none of them may be a
// letter or a mark or have a case, and U+2019 alone belongs to a word, as
// an apostrophe.
constexpr bool Utf8GeneralPunctuationIsPlain() {
    for (char32_t c = 0x2000; c < 0x2040; ++c) {
        const Utf8CaseEntry& e = Utf8CaseOf(c);
        if (e.Kind != (c == 0x2019 ? Utf8Apostrophe : Utf8Other)) return false;
        if (e.Upper != 0 || e.Lower != 0 || e.Title != 0 || (e.Traits & (Utf8Cased | Utf8Full)) != 0) return false;
    }
    return true;
}
static_assert(Utf8GeneralPunctuationIsPlain(),
              "U+2000 to U+203F hold no letter, mark or case, and U+2019 is their one apostrophe");

// For the characters of three bytes: bit second % 8 of byte
// (lead % 16) * 8 + (second % 64) / 8 is set where any of the 64
// characters that the lead and second byte begin has an upper or lower
// case of three bytes. The others pass without a look at their third.
struct Utf8ThreeByteBlocks {
    uint8_t Bits[128];
};

constexpr Utf8ThreeByteBlocks MakeUtf8ThreeByteBlocks() {
    Utf8ThreeByteBlocks t{};
    for (char32_t c = 0x800; c < 0x10000; ++c) {
        const Utf8CaseEntry& e = Utf8CaseOf(c);
        if (e.Upper == 0 && e.Lower == 0) continue;
        unsigned block = c >> 6;  // (lead % 16) * 64 + second % 64
        t.Bits[block >> 3] = static_cast<uint8_t>(t.Bits[block >> 3] | 1u << (block & 7));
    }
    return t;
}

inline constexpr Utf8ThreeByteBlocks Utf8ThreeBytesThatChange = MakeUtf8ThreeByteBlocks();
