// The groups by which the vector paths find the characters whose full
// case is their own: each byte's two halves pick a set of groups from two
// tables of sixteen, a byte's groups as a first byte are those that both
// halves pick, and so for the byte after it as a second byte; a byte whose
// groups as a first byte meet those of the next byte as a second may
// start one, and the character there is read. The groups hold the first
// bytes such that every common first byte of European text (Latin-1
// letters, Latin Extended-A, Greek, the typographic quotes) is marked only
// before the very second bytes of such a character. Made when compiled.
#pragma once

#include "transforms/Utf8CaseTables.h"
#include "transforms/Utf8Sequences.h"

#include <cstdint>

// The first bytes of each group (0 ends one), at most eight groups.
constexpr uint8_t FullGroups[8][4] = {{0xC3}, {0xC4, 0xC7}, {0xC5}, {0xCE}, {0xC8, 0xC9, 0xCA}, {0xD6}, {0xE1},
                                  {0xE2, 0xEA, 0xEF}};

constexpr int FullGroupOf(uint8_t first) {
    for (int g = 0; g < 8; ++g)
        for (uint8_t b : FullGroups[g])
            if (b != 0 && b == first) return g;
    return -1;
}

// Whether the full case of f in the way given (0 upper, 1 lower, 2 title)
// is what the length-keeping way gives already: one character, its simple
// case, as long as f (ß lower: ß).
constexpr bool FullCaseKept(const Utf8FullCase& f, int way) {
    const char32_t* to = way == 0 ? f.Upper : way == 1 ? f.Lower : f.Title;
    const Utf8CaseEntry& e = Utf8CaseOf(f.Code);
    int32_t delta = way == 0 ? e.Upper : way == 1 ? e.Lower : e.Title;
    uint8_t own[4] = {}, other[4] = {};
    return to[1] == 0 && static_cast<int32_t>(to[0]) == static_cast<int32_t>(f.Code) + delta &&
           EncodeInto(other, to[0]) == EncodeInto(own, f.Code);
}

// The groups each half of a byte picks, as a first byte and as a second.
struct FullHalfTables {
    uint8_t FirstHigh[16], FirstLow[16], SecondHigh[16], SecondLow[16];
};

// With lower, the second bytes only of the characters whose full lower
// case the length-keeping way does not give: Downcase's look.
constexpr FullHalfTables MakeFullHalfTables(bool lower) {
    FullHalfTables t{};
    for (int g = 0; g < 8; ++g) {
        for (uint8_t b : FullGroups[g]) {
            if (b == 0) continue;
            t.FirstHigh[b >> 4] = static_cast<uint8_t>(t.FirstHigh[b >> 4] | 1 << g);
            t.FirstLow[b & 15] = static_cast<uint8_t>(t.FirstLow[b & 15] | 1 << g);
        }
    }
    for (const Utf8FullCase& f : Utf8FullCases) {
        if (lower && FullCaseKept(f, 1)) continue;
        uint8_t bytes[4] = {};
        EncodeInto(bytes, f.Code);
        int g = FullGroupOf(bytes[0]);
        if (g < 0) continue;
        t.SecondHigh[bytes[1] >> 4] = static_cast<uint8_t>(t.SecondHigh[bytes[1] >> 4] | 1 << g);
        t.SecondLow[bytes[1] & 15] = static_cast<uint8_t>(t.SecondLow[bytes[1] & 15] | 1 << g);
    }
    return t;
}

inline constexpr FullHalfTables FullHalves = MakeFullHalfTables(false);
inline constexpr FullHalfTables FullLowerHalves = MakeFullHalfTables(true);

constexpr bool FullFirstPicks(uint8_t b, int g) {
    return (FullHalves.FirstHigh[b >> 4] & FullHalves.FirstLow[b & 15] & 1 << g) != 0;
}

// Every such character's first byte has a group, and no two groups share
// a half of a first byte in a way that marks a byte of neither.
constexpr bool FullGroupsHoldEvery() {
    for (const Utf8FullCase& f : Utf8FullCases) {
        uint8_t bytes[4] = {};
        EncodeInto(bytes, f.Code);
        if (FullGroupOf(bytes[0]) < 0) return false;
    }
    for (int b = 0; b < 256; ++b)
        for (int g = 0; g < 8; ++g)
            if (FullFirstPicks(static_cast<uint8_t>(b), g) && FullGroupOf(static_cast<uint8_t>(b)) != g) return false;
    return true;
}
static_assert(FullGroupsHoldEvery(), "the groups of first bytes miss a character of the tables, or mark a byte of none");

