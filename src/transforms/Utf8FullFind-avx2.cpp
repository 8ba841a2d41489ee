// The characters whose full case is their own, 32 bytes at a time for
// processors with AVX2: each byte's two halves pick a set of groups from
// two tables of sixteen, a byte's groups as a first byte are those that
// both halves pick, and so for the byte after it as a second byte; a byte
// whose groups as a first byte meet those of the next byte as a second
// may start one, and the character there is read. The groups hold the
// first bytes such that every common first byte of European text (Latin-1
// letters, Latin Extended-A, Greek, the typographic quotes) is marked only
// before the very second bytes of such a character. Only the functions of
// this file carry the avx2 target.
#include "transforms/Utf8FullFind.h"

#if defined(__x86_64__)

#include "transforms/Utf8CaseTables.h"
#include "transforms/Utf8Casing.h"
#include "transforms/Utf8Sequences.h"

#include <immintrin.h>

#include <bit>
#include <cstring>

#define CC_AVX2 __attribute__((target("avx2")))

namespace {

// The first bytes of each group (0 ends one), at most eight groups.
constexpr uint8_t Groups[8][4] = {{0xC3}, {0xC4, 0xC7}, {0xC5}, {0xCE}, {0xC8, 0xC9, 0xCA}, {0xD6}, {0xE1},
                                  {0xE2, 0xEA, 0xEF}};

constexpr int GroupOf(uint8_t first) {
    for (int g = 0; g < 8; ++g)
        for (uint8_t b : Groups[g])
            if (b != 0 && b == first) return g;
    return -1;
}

// The groups each half of a byte picks, as a first byte and as a second.
struct HalfTables {
    uint8_t FirstHigh[16], FirstLow[16], SecondHigh[16], SecondLow[16];
};

constexpr HalfTables MakeHalfTables() {
    HalfTables t{};
    for (int g = 0; g < 8; ++g) {
        for (uint8_t b : Groups[g]) {
            if (b == 0) continue;
            t.FirstHigh[b >> 4] = static_cast<uint8_t>(t.FirstHigh[b >> 4] | 1 << g);
            t.FirstLow[b & 15] = static_cast<uint8_t>(t.FirstLow[b & 15] | 1 << g);
        }
    }
    for (const Utf8FullCase& f : Utf8FullCases) {
        uint8_t bytes[4] = {};
        EncodeInto(bytes, f.Code);
        int g = GroupOf(bytes[0]);
        if (g < 0) continue;
        t.SecondHigh[bytes[1] >> 4] = static_cast<uint8_t>(t.SecondHigh[bytes[1] >> 4] | 1 << g);
        t.SecondLow[bytes[1] & 15] = static_cast<uint8_t>(t.SecondLow[bytes[1] & 15] | 1 << g);
    }
    return t;
}

constexpr HalfTables Halves = MakeHalfTables();

constexpr bool FirstPicks(uint8_t b, int g) { return (Halves.FirstHigh[b >> 4] & Halves.FirstLow[b & 15] & 1 << g) != 0; }

// Every such character's first byte has a group, and no two groups share
// a half of a first byte in a way that marks a byte of neither.
constexpr bool GroupsHoldEvery() {
    for (const Utf8FullCase& f : Utf8FullCases) {
        uint8_t bytes[4] = {};
        EncodeInto(bytes, f.Code);
        if (GroupOf(bytes[0]) < 0) return false;
    }
    for (int b = 0; b < 256; ++b)
        for (int g = 0; g < 8; ++g)
            if (FirstPicks(static_cast<uint8_t>(b), g) && GroupOf(static_cast<uint8_t>(b)) != g) return false;
    return true;
}
static_assert(GroupsHoldEvery(), "the groups of first bytes miss a character of the tables, or mark a byte of none");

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

}  // namespace

CC_AVX2 int Avx2FullCasesIn(const uint8_t* p, int i, int n, int* at, int most) {
    Lookups l{Table(Halves.FirstHigh), Table(Halves.FirstLow), Table(Halves.SecondHigh), Table(Halves.SecondLow),
              _mm256_set1_epi8(15)};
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

#endif
