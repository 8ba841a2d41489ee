// Where in a text the characters whose full case is their own stand (the
// tables' Utf8Full: ß, ﬁ, İ and the rest), found the widest way this
// processor runs. Every byte is looked at as a possible start, as a walk
// from any byte on would read it, so the text need not start at a
// character's start.
#pragma once

#include "transforms/CaseTransformsPaths.h"
#include "transforms/Utf8CaseTables.h"
#include "transforms/Utf8Casing.h"

#include <cstdint>

// Whether the n bytes at p hold whole at at a character whose full case is
// its own; one of two bytes, as most are, read straight off.
inline bool FullCaseAt(const uint8_t* p, int at, int n) {
    uint8_t lead = p[at];
    if (lead >= 0xC2 && lead < 0xE0) {
        if (at + 1 >= n || !IsContinuation(p[at + 1])) return false;
        char32_t c = char32_t{lead & 0x1Fu} << 6 | (p[at + 1] & 0x3Fu);
        return (Utf8CaseOf(c).Traits & Utf8Full) != 0;
    }
    char32_t c = 0;
    return CharacterAt(p, at, n, c) > 0 && (Utf8CaseOf(c).Traits & Utf8Full) != 0;
}

// The characters from i on that the n bytes at p hold whole and whose
// full case is their own: where each starts, in order, into at, up to most
// of them; their count. Where it is most, more may follow the last.
int FullCasesIn(const uint8_t* p, int i, int n, int* at, int most);

// The same by the path given, so that tests and benchmarks can hold each
// against the others; -1 where this build or processor lacks the path.
int FullCasesInOn(TransformPath path, const uint8_t* p, int i, int n, int* at, int most);

#if defined(__x86_64__)
// The AVX2 way, for processors that have it.
int Avx2FullCasesIn(const uint8_t* p, int i, int n, int* at, int most);
#endif
