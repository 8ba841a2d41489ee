// Where in a text the characters whose full case is their own stand (the
// tables' Utf8Full: ß, ﬁ, İ and the rest), found the widest way this
// processor runs. Every byte is looked at as a possible start, as a walk
// from any byte on would read it, so the text need not start at a
// character's start.
#pragma once

#include "transforms/CaseTransformsPaths.h"
#include "transforms/Utf8CaseTables.h"
#include "transforms/Utf8Casing.h"
#include "transforms/Utf8Sequences.h"

#include <cstdint>

// The first two bytes of each character whose full case is its own: for
// each first byte, one bit for each second byte's low six bits. No
// continuation byte and no ASCII has any, so a byte's bit can be looked at
// wherever it stands, without knowing where characters start: a byte from
// C2 up always starts one, or stands alone. For a character of two bytes
// the bit tells all.
struct Utf8FullPairs {
    uint64_t Second[256];
};

constexpr Utf8FullPairs MakeUtf8FullPairs() {
    Utf8FullPairs pairs{};
    for (const Utf8FullCase& f : Utf8FullCases) {
        uint8_t bytes[4] = {};
        EncodeInto(bytes, f.Code);
        pairs.Second[bytes[0]] |= uint64_t{1} << (bytes[1] & 0x3F);
    }
    return pairs;
}

inline constexpr Utf8FullPairs FullPairs = MakeUtf8FullPairs();

inline bool MayBeFullCase(const uint8_t* p, int i) { return (FullPairs.Second[p[i]] >> (p[i + 1] & 0x3F) & 1) != 0; }

// Whether the n bytes at p hold whole at at a character whose full case is
// its own.
inline bool FullCaseAt(const uint8_t* p, int at, int n) {
    uint8_t lead = p[at];
    if (lead < 0xE0) return lead >= 0xC2 && at + 1 < n && IsContinuation(p[at + 1]) && MayBeFullCase(p, at);
    char32_t c = 0;
    return CharacterAt(p, at, n, c) > 0 && (Utf8CaseOf(c).Traits & Utf8Full) != 0;
}

// The characters from i on that the n bytes at p hold whole and whose
// full case is their own: where each starts, in order, into at, up to most
// of them; their count. Where it is most, more may follow the last.
int FullCasesIn(const uint8_t* p, int i, int n, int* at, int most);

// The same, where Downcase looks: every one whose full lower case the
// length-keeping way does not give, and on some paths the others too.
int FullLowerCasesIn(const uint8_t* p, int i, int n, int* at, int most);

// Copies the n bytes at from to to, and finds there what FullCasesIn(to,
// 0, n, at, most) finds, in the same look where the path allows: their
// count. All n bytes are copied, however many there are.
int CopyFullCasesIn(uint8_t* to, const uint8_t* from, int n, int* at, int most);

// The same by the path given, so that tests and benchmarks can hold each
// against the others; -1 where this build or processor lacks the path.
int FullCasesInOn(TransformPath path, const uint8_t* p, int i, int n, int* at, int most);

#if defined(__x86_64__) && !defined(_WIN32)
// The AVX2 way, for processors that have it. Windows builds go without it,
// as without the 64-byte path: their compiler does not align the stack
// for the wide registers it may keep there.
#define CC_FULL_FIND_AVX2 1
int Avx2FullCasesIn(const uint8_t* p, int i, int n, int* at, int most);
int Avx2FullLowerCasesIn(const uint8_t* p, int i, int n, int* at, int most);
int Avx2CopyFullCasesIn(uint8_t* to, const uint8_t* from, int n, int* at, int most);
#endif
#if defined(__aarch64__)
int NeonFullCasesIn(const uint8_t* p, int i, int n, int* at, int most);
#endif
