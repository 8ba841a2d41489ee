// Whether the characters around one are cased, for the final form of a
// capital sigma (Unicode's Final_Sigma): both ways through a chunk look
// the same way, case-ignorable characters passed over.
#pragma once

#include "transforms/Utf8CaseTables.h"
#include "transforms/Utf8Sequences.h"

#include <cstdint>

// Whether a character is cased, as far as a capital sigma before or after
// it goes: Open while only case-ignorable characters have come, to the
// end of what there is to look at.
enum class Casing : uint8_t { Uncased, Cased, Open };

inline Casing CasingOf(char32_t c) {
    uint8_t traits = Utf8CaseOf(c).Traits;
    if ((traits & Utf8CaseIgnorable) != 0) return Casing::Open;
    return (traits & Utf8Cased) != 0 ? Casing::Cased : Casing::Uncased;
}

inline void NoteCasing(bool& casedBefore, Casing casing) {
    if (casing != Casing::Open) casedBefore = casing == Casing::Cased;
}

// The character at i, before end: its length; 0 for a byte that starts
// none, -1 for a valid start of one that end cuts off.
inline int CharacterAt(const uint8_t* p, int i, int end, char32_t& c) {
    if (p[i] < 0x80) {
        c = p[i];
        return 1;
    }
    int length = DecodeAt(p + i, end - i, c);
    if (length == 0 && SequenceLength(p[i]) > end - i && ValidPrefix(p + i, end - i) == end - i) return -1;
    return length;
}

// The first character from i on that is not case-ignorable; a cut one at
// end is Open, a byte that starts none is Uncased.
inline Casing CasingAfter(const uint8_t* p, int i, int end) {
    while (i < end) {
        char32_t c = 0;
        int length = CharacterAt(p, i, end, c);
        if (length < 0) return Casing::Open;
        if (length == 0) return Casing::Uncased;
        Casing casing = CasingOf(c);
        if (casing != Casing::Open) return casing;
        i += length;
    }
    return Casing::Open;
}

// The same looking back from j to from, character by character as they
// read forward: a byte that no valid character ending at j-1 holds is
// Uncased.
inline Casing CasingBefore(const uint8_t* p, int from, int j) {
    while (j > from) {
        int s = j - 1;
        while (s > from && s > j - 4 && IsContinuation(p[s])) --s;
        char32_t c = 0;
        if (CharacterAt(p, s, j, c) != j - s) return Casing::Uncased;
        Casing casing = CasingOf(c);
        if (casing != Casing::Open) return casing;
        j = s;
    }
    return Casing::Open;
}
