// The characters whose full case is their own, 32 bytes at a time for
// processors with AVX2, by the half-byte tables of Utf8FullGroups.h, each
// a byte shuffle. Only the functions of this file carry the avx2 target.
#include "transforms/Utf8FullFind.h"

#if defined(CC_FULL_FIND_AVX2)

#include "transforms/Utf8FullGroups.h"

#include <immintrin.h>

#include <bit>
#include <cstring>

#define CC_AVX2 __attribute__((target("avx2")))

namespace {

CC_AVX2 inline __m256i Table(const uint8_t* t) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

struct Lookups {
    __m256i FirstHigh, FirstLow, SecondHigh, SecondLow, Nibble;
};

// The groups that both halves of each byte of v pick.
CC_AVX2 inline __m256i GroupsOf(__m256i v, __m256i high, __m256i low, __m256i nibble) {
    __m256i h = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    return _mm256_and_si256(_mm256_shuffle_epi8(high, h), _mm256_shuffle_epi8(low, _mm256_and_si256(v, nibble)));
}

// Bit k set where byte k of the 32 at p may start such a character (the
// 33rd byte read as the last one's second).
CC_AVX2 inline uint32_t Candidates32(const Lookups& l, const uint8_t* p) {
    __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    __m256i both = _mm256_and_si256(GroupsOf(w, l.FirstHigh, l.FirstLow, l.Nibble),
                                    GroupsOf(next, l.SecondHigh, l.SecondLow, l.Nibble));
    __m256i none = _mm256_cmpeq_epi8(both, _mm256_setzero_si256());
    return ~static_cast<uint32_t>(_mm256_movemask_epi8(none));
}

CC_AVX2 inline Lookups LookupsOf(const FullHalfTables& t) {
    return {Table(t.FirstHigh), Table(t.FirstLow), Table(t.SecondHigh), Table(t.SecondLow), _mm256_set1_epi8(15)};
}

CC_AVX2 int FullCasesBy(const Lookups& l, const uint8_t* p, int i, int n, int* at, int most) {
    int count = 0;
    // Sixty-four bytes of ASCII cost a test.
    for (; i + 64 < n; i += 64) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0) continue;
        uint64_t hits = Candidates32(l, p + i) | uint64_t{Candidates32(l, p + i + 32)} << 32;
        for (; hits != 0; hits &= hits - 1) {
            int k = i + std::countr_zero(hits);
            if (!FullCaseAt(p, k, n)) continue;
            at[count++] = k;
            if (count == most) return count;
        }
    }
    // The last bytes through a copy that ends in bytes of no character.
    uint8_t last[65] = {};
    std::memcpy(last, p + i, static_cast<size_t>(n > i ? n - i : 0));
    uint64_t hits = Candidates32(l, last) | uint64_t{Candidates32(l, last + 32)} << 32;
    for (; hits != 0; hits &= hits - 1) {
        int k = i + std::countr_zero(hits);
        if (k >= n || !FullCaseAt(p, k, n)) continue;
        at[count++] = k;
        if (count == most) return count;
    }
    return count;
}

}  // namespace

CC_AVX2 int Avx2FullCasesIn(const uint8_t* p, int i, int n, int* at, int most) {
    return FullCasesBy(LookupsOf(FullHalves), p, i, n, at, most);
}

CC_AVX2 int Avx2FullLowerCasesIn(const uint8_t* p, int i, int n, int* at, int most) {
    return FullCasesBy(LookupsOf(FullLowerHalves), p, i, n, at, most);
}

CC_AVX2 int Avx2CopyFullCasesIn(uint8_t* to, const uint8_t* from, int n, int* at, int most) {
    Lookups l = LookupsOf(FullHalves);
    int count = 0;
    int i = 0;
    for (; i + 64 < n; i += 64) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + 32), b);
        if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0) continue;
        uint64_t hits = Candidates32(l, from + i) | uint64_t{Candidates32(l, from + i + 32)} << 32;
        for (; hits != 0; hits &= hits - 1) {
            int k = i + std::countr_zero(hits);
            if (!FullCaseAt(from, k, n)) continue;
            at[count++] = k;
            if (count == most) {
                std::memcpy(to + i + 64, from + i + 64, static_cast<size_t>(n - i - 64));
                return count;
            }
        }
    }
    if (n > i) std::memcpy(to + i, from + i, static_cast<size_t>(n - i));
    return count + Avx2FullCasesIn(from, i, n, at + count, most - count);
}

#endif
