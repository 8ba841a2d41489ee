// The characters of one or two bytes (the Latin, Greek and Cyrillic
// letters among them), their cases read straight off in one look; made
// from the case tables when the program is compiled, for the paths that
// take these characters by table.
#pragma once

#include "transforms/Utf8CaseTables.h"

#include <cstdint>

struct Utf8NarrowCaseTable {
    uint16_t To[4][0x800];  // Upcase, Downcase, Mixedcase's first letter of a word, its other letters
    uint8_t Word[0x800];    // 1: a letter or an apostrophe; 2: a mark, which goes with the letter before
};

constexpr Utf8NarrowCaseTable MakeUtf8NarrowCases() {
    Utf8NarrowCaseTable n{};
    for (char32_t c = 0; c < 0x800; ++c) {
        const Utf8CaseEntry& e = Utf8CaseOf(c);
        int32_t at = static_cast<int32_t>(c);
        bool letter = e.Kind == Utf8Letter;
        n.To[0][c] = static_cast<uint16_t>(at + e.Upper);
        n.To[1][c] = static_cast<uint16_t>(at + e.Lower);
        n.To[2][c] = static_cast<uint16_t>(letter ? at + e.Title : at);
        n.To[3][c] = static_cast<uint16_t>(letter ? at + e.Lower : at);
        n.Word[c] = letter || e.Kind == Utf8Apostrophe ? 1 : e.Kind == Utf8Mark ? 2 : 0;
    }
    return n;
}

inline constexpr Utf8NarrowCaseTable Utf8NarrowCases = MakeUtf8NarrowCases();
