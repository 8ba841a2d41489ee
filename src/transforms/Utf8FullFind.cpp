// Most bytes of any text can start no character whose full case is its
// own, so each path first marks the few that may (cheaply, some too many)
// and then reads the character at each of those.
#include "transforms/Utf8FullFind.h"

#include "transforms/Utf8CaseTables.h"
#include "transforms/Utf8Casing.h"
#include "transforms/Utf8Sequences.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>  // SSE2, which every x86-64 processor has
#endif

namespace {

// Eight bytes at a time: only a byte from C3 up starts such a character,
// and those of a word are found without a branch.
int PortableFullCasesIn(const uint8_t* p, int i, int n, int* at, int most) {
    constexpr uint64_t Ones = 0x0101010101010101ull;
    int count = 0;
    for (; i + 8 < n && count < most; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        uint64_t starts = w & ((w & 0x7F * Ones) + 0x3D * Ones) & 0x80 * Ones;
        if (starts == 0) continue;
        if constexpr (std::endian::native == std::endian::little) {
            for (; starts != 0 && count < most; starts &= starts - 1) {
                int k = i + std::countr_zero(starts) / 8;
                if (FullCaseAt(p, k, n)) at[count++] = k;
            }
        } else {
            for (int k = i; k < i + 8 && count < most; ++k)
                if (p[k] >= 0xC3 && FullCaseAt(p, k, n)) at[count++] = k;
        }
    }
    if (count == most) return count;
    for (; i + 1 < n && count < most; ++i)
        if (p[i] >= 0xC3 && FullCaseAt(p, i, n)) at[count++] = i;
    return count;
}

#if defined(__x86_64__)
// The first bytes that SSE2 looks for: a few pairs of two bytes, where the
// first byte is common in European text (Latin-1 letters, Greek, the
// typographic quotes), and else the first byte alone.
struct BytePair {
    uint8_t First, Second;
};
constexpr BytePair CommonPairs[] = {{0xC3, 0x9F}, {0xC5, 0x89}, {0xC5, 0xBF}, {0xCE, 0x90},
                                    {0xCE, 0xB0}, {0xE2, 0x84}, {0xE2, 0xB1}};
constexpr uint8_t RareFirsts[] = {0xC4, 0xC7, 0xC8, 0xC9, 0xCA, 0xD6, 0xE1, 0xEA, 0xEF};

constexpr bool SseFinds(uint8_t first, uint8_t second) {
    for (uint8_t rare : RareFirsts)
        if (first == rare) return true;
    for (BytePair pair : CommonPairs)
        if (pair.First == first && pair.Second == second) return true;
    return false;
}

constexpr bool SseFindsEvery() {
    for (const Utf8FullCase& f : Utf8FullCases) {
        uint8_t bytes[4] = {};
        EncodeInto(bytes, f.Code);
        if (!SseFinds(bytes[0], bytes[1])) return false;
    }
    return true;
}
static_assert(SseFindsEvery(), "a character of the tables with a full case of its own that the SSE2 way passes by");

// Bit k set where byte k of the 16 at p may start such a character.
uint32_t Candidates16(const uint8_t* p) {
    __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    auto is = [](__m128i v, uint8_t b) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b))); };
    __m128i found = _mm_setzero_si128();
    for (BytePair pair : CommonPairs) found = _mm_or_si128(found, _mm_and_si128(is(w, pair.First), is(next, pair.Second)));
    for (uint8_t rare : RareFirsts) found = _mm_or_si128(found, is(w, rare));
    return static_cast<uint32_t>(_mm_movemask_epi8(found));
}

// Sixteen bytes at a time without a branch, then the few that may be one
// looked at.
int Sse2FullCasesIn(const uint8_t* p, int i, int n, int* at, int most) {
    int count = 0;
    for (; i + 16 < n; i += 16) {
        for (uint32_t hits = Candidates16(p + i); hits != 0; hits &= hits - 1) {
            int k = i + std::countr_zero(hits);
            if (!MayBeFullCase(p, k) || !FullCaseAt(p, k, n)) continue;
            at[count++] = k;
            if (count == most) return count;
        }
    }
    return count + PortableFullCasesIn(p, i, n, at + count, most - count);
}

#endif
#if defined(CC_FULL_FIND_AVX2)
bool HasAvx2() { return ChosenTransformPath() == TransformPath::Avx2; }
#endif

}  // namespace

int FullCasesInOn(TransformPath path, const uint8_t* p, int i, int n, int* at, int most) {
    switch (path) {
        case TransformPath::Portable: return PortableFullCasesIn(p, i, n, at, most);
        case TransformPath::Sse2:
#if defined(__x86_64__)
            return Sse2FullCasesIn(p, i, n, at, most);
#else
            return -1;
#endif
        case TransformPath::Avx2:
#if defined(CC_FULL_FIND_AVX2)
            return HasAvx2() ? Avx2FullCasesIn(p, i, n, at, most) : -1;
#else
            return -1;
#endif
        case TransformPath::Neon:
#if defined(__aarch64__)
            return NeonFullCasesIn(p, i, n, at, most);
#else
            return -1;
#endif
    }
    return -1;
}

int FullCasesIn(const uint8_t* p, int i, int n, int* at, int most) {
#if defined(CC_FULL_FIND_AVX2)
    static const bool Wide = HasAvx2();
    return Wide ? Avx2FullCasesIn(p, i, n, at, most) : Sse2FullCasesIn(p, i, n, at, most);
#elif defined(__x86_64__)
    return Sse2FullCasesIn(p, i, n, at, most);
#elif defined(__aarch64__)
    return NeonFullCasesIn(p, i, n, at, most);
#else
    return PortableFullCasesIn(p, i, n, at, most);
#endif
}

int FullLowerCasesIn(const uint8_t* p, int i, int n, int* at, int most) {
#if defined(CC_FULL_FIND_AVX2)
    static const bool Wide = HasAvx2();
    if (Wide) return Avx2FullLowerCasesIn(p, i, n, at, most);
#endif
    return FullCasesIn(p, i, n, at, most);
}

int CopyFullCasesIn(uint8_t* to, const uint8_t* from, int n, int* at, int most) {
#if defined(CC_FULL_FIND_AVX2)
    static const bool Wide = HasAvx2();
    if (Wide) return Avx2CopyFullCasesIn(to, from, n, at, most);
#endif
    std::memcpy(to, from, static_cast<size_t>(n));
    return FullCasesIn(to, 0, n, at, most);
}
