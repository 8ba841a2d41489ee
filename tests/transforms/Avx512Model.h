// A scalar model of the AVX-512 intrinsics that the 64-byte UTF-8 path
// uses, each a plain loop over the 64 byte lanes (or 32 word lanes) as
// Intel's intrinsics guide describes its operation, for a test build of
// that path on processors without the instructions. Only the forms the
// path calls are here: a call of any other fails to compile. The masked
// loads and stores touch only the bytes their mask names, as the
// instructions do, so the sanitizers see any byte the path reads beyond.
#pragma once

#include <cstdint>
#include <cstring>

// The register and mask types under their intrinsic names: the path's
// source compiles unchanged against them.
struct __m512i {
    uint8_t Byte[64];
};
using __mmask64 = unsigned long long;

namespace Avx512Model {

inline __m512i EachByte(const __m512i& a, auto f) {
    __m512i r;
    for (int j = 0; j < 64; ++j) r.Byte[j] = static_cast<uint8_t>(f(j, a.Byte[j]));
    return r;
}

inline __mmask64 MaskOf(auto test) {
    __mmask64 k = 0;
    for (int j = 0; j < 64; ++j)
        if (test(j)) k |= __mmask64{1} << j;
    return k;
}

inline bool Set(__mmask64 k, int j) { return (k >> j & 1) != 0; }

// The 16-bit lane j, its low byte first.
inline unsigned Word(const __m512i& a, int j) { return a.Byte[2 * j] | unsigned{a.Byte[2 * j + 1]} << 8; }

}  // namespace Avx512Model

inline __m512i _mm512_loadu_si512(const void* p) {
    __m512i r;
    std::memcpy(r.Byte, p, 64);
    return r;
}

inline void _mm512_storeu_si512(void* p, __m512i a) { std::memcpy(p, a.Byte, 64); }

inline __m512i _mm512_maskz_loadu_epi8(__mmask64 k, const void* p) {
    __m512i r{};
    for (int j = 0; j < 64; ++j)
        if (Avx512Model::Set(k, j)) r.Byte[j] = static_cast<const uint8_t*>(p)[j];
    return r;
}

inline void _mm512_mask_storeu_epi8(void* p, __mmask64 k, __m512i a) {
    for (int j = 0; j < 64; ++j)
        if (Avx512Model::Set(k, j)) static_cast<uint8_t*>(p)[j] = a.Byte[j];
}

inline __m512i _mm512_setzero_si512() { return __m512i{}; }

inline __m512i _mm512_set1_epi8(char a) {
    __m512i r;
    std::memset(r.Byte, static_cast<uint8_t>(a), 64);
    return r;
}

// Each 64-bit lane a, its low byte first.
inline __m512i _mm512_set1_epi64(long long a) {
    __m512i r;
    for (int j = 0; j < 64; ++j) r.Byte[j] = static_cast<uint8_t>(static_cast<unsigned long long>(a) >> (8 * (j % 8)));
    return r;
}

// The highest lane first, as Intel's set functions take them.
inline __m512i _mm512_set_epi8(char e63, char e62, char e61, char e60, char e59, char e58, char e57, char e56,
                               char e55, char e54, char e53, char e52, char e51, char e50, char e49, char e48,
                               char e47, char e46, char e45, char e44, char e43, char e42, char e41, char e40,
                               char e39, char e38, char e37, char e36, char e35, char e34, char e33, char e32,
                               char e31, char e30, char e29, char e28, char e27, char e26, char e25, char e24,
                               char e23, char e22, char e21, char e20, char e19, char e18, char e17, char e16,
                               char e15, char e14, char e13, char e12, char e11, char e10, char e9, char e8,
                               char e7, char e6, char e5, char e4, char e3, char e2, char e1, char e0) {
    const char all[64] = {e0,  e1,  e2,  e3,  e4,  e5,  e6,  e7,  e8,  e9,  e10, e11, e12, e13, e14, e15,
                          e16, e17, e18, e19, e20, e21, e22, e23, e24, e25, e26, e27, e28, e29, e30, e31,
                          e32, e33, e34, e35, e36, e37, e38, e39, e40, e41, e42, e43, e44, e45, e46, e47,
                          e48, e49, e50, e51, e52, e53, e54, e55, e56, e57, e58, e59, e60, e61, e62, e63};
    __m512i r;
    std::memcpy(r.Byte, all, 64);
    return r;
}

inline __m512i _mm512_and_si512(__m512i a, __m512i b) {
    return Avx512Model::EachByte(a, [&](int j, uint8_t x) { return x & b.Byte[j]; });
}

inline __m512i _mm512_or_si512(__m512i a, __m512i b) {
    return Avx512Model::EachByte(a, [&](int j, uint8_t x) { return x | b.Byte[j]; });
}

// Each bit of the result is bit (a << 2 | b << 1 | c) of imm, the three
// inputs' bits at its place; here over 32-bit lanes, which for a bitwise
// function is the same as over bytes.
inline __m512i _mm512_ternarylogic_epi32(__m512i a, __m512i b, __m512i c, int imm) {
    return Avx512Model::EachByte(a, [&](int j, uint8_t x) {
        unsigned r = 0;
        for (int bit = 0; bit < 8; ++bit) {
            unsigned at = (x >> bit & 1u) << 2 | (b.Byte[j] >> bit & 1u) << 1 | (c.Byte[j] >> bit & 1u);
            r |= (static_cast<unsigned>(imm) >> at & 1u) << bit;
        }
        return r;
    });
}

// Wrapping, as the instructions add and subtract.
inline __m512i _mm512_add_epi8(__m512i a, __m512i b) {
    return Avx512Model::EachByte(a, [&](int j, uint8_t x) { return x + b.Byte[j]; });
}

inline __m512i _mm512_sub_epi8(__m512i a, __m512i b) {
    return Avx512Model::EachByte(a, [&](int j, uint8_t x) { return x - b.Byte[j]; });
}

inline __m512i _mm512_mask_add_epi8(__m512i src, __mmask64 k, __m512i a, __m512i b) {
    return Avx512Model::EachByte(src, [&](int j, uint8_t x) {
        return Avx512Model::Set(k, j) ? a.Byte[j] + b.Byte[j] : x;
    });
}

inline __m512i _mm512_min_epu8(__m512i a, __m512i b) {
    return Avx512Model::EachByte(a, [&](int j, uint8_t x) { return x < b.Byte[j] ? x : b.Byte[j]; });
}

// Over 16-bit lanes: bits cross from a lane's low byte into its high byte,
// and a count above 15 clears the lane.
inline __m512i _mm512_slli_epi16(__m512i a, unsigned int count) {
    __m512i r;
    for (int j = 0; j < 32; ++j) {
        unsigned w = count > 15 ? 0 : Avx512Model::Word(a, j) << count;
        r.Byte[2 * j] = static_cast<uint8_t>(w);
        r.Byte[2 * j + 1] = static_cast<uint8_t>(w >> 8);
    }
    return r;
}

inline __m512i _mm512_srli_epi16(__m512i a, unsigned int count) {
    __m512i r;
    for (int j = 0; j < 32; ++j) {
        unsigned w = count > 15 ? 0 : Avx512Model::Word(a, j) >> count;
        r.Byte[2 * j] = static_cast<uint8_t>(w);
        r.Byte[2 * j + 1] = static_cast<uint8_t>(w >> 8);
    }
    return r;
}

inline __mmask64 _mm512_movepi8_mask(__m512i a) {
    return Avx512Model::MaskOf([&](int j) { return a.Byte[j] >= 0x80; });
}

inline __mmask64 _mm512_test_epi8_mask(__m512i a, __m512i b) {
    return Avx512Model::MaskOf([&](int j) { return (a.Byte[j] & b.Byte[j]) != 0; });
}

inline __mmask64 _mm512_cmpeq_epi8_mask(__m512i a, __m512i b) {
    return Avx512Model::MaskOf([&](int j) { return a.Byte[j] == b.Byte[j]; });
}

// The signed compare takes each byte as from -128 to 127.
inline __mmask64 _mm512_cmplt_epi8_mask(__m512i a, __m512i b) {
    return Avx512Model::MaskOf([&](int j) { return static_cast<int8_t>(a.Byte[j]) < static_cast<int8_t>(b.Byte[j]); });
}

inline __mmask64 _mm512_cmplt_epu8_mask(__m512i a, __m512i b) {
    return Avx512Model::MaskOf([&](int j) { return a.Byte[j] < b.Byte[j]; });
}

inline __mmask64 _mm512_cmpge_epu8_mask(__m512i a, __m512i b) {
    return Avx512Model::MaskOf([&](int j) { return a.Byte[j] >= b.Byte[j]; });
}

// Lane j from b where k has bit j, else from a.
inline __m512i _mm512_mask_blend_epi8(__mmask64 k, __m512i a, __m512i b) {
    return Avx512Model::EachByte(a, [&](int j, uint8_t x) { return Avx512Model::Set(k, j) ? b.Byte[j] : x; });
}

// Lane j from a where k has bit j, else from src.
inline __m512i _mm512_mask_mov_epi8(__m512i src, __mmask64 k, __m512i a) {
    return Avx512Model::EachByte(src, [&](int j, uint8_t x) { return Avx512Model::Set(k, j) ? a.Byte[j] : x; });
}

// Across all 64 lanes of the 128-byte table a:b: bits 0 to 5 of each index
// byte pick the lane, bit 6 the register (b when set); bit 7 is ignored.
inline __m512i _mm512_permutex2var_epi8(__m512i a, __m512i idx, __m512i b) {
    return Avx512Model::EachByte(idx, [&](int, uint8_t i) {
        return (i & 0x40) != 0 ? b.Byte[i & 0x3F] : a.Byte[i & 0x3F];
    });
}

// Within each lane of 16 bytes only: bits 0 to 3 of each index byte pick a
// byte of the same 16-byte lane of a; an index with bit 7 set gives 0.
inline __m512i _mm512_shuffle_epi8(__m512i a, __m512i b) {
    return Avx512Model::EachByte(b, [&](int j, uint8_t i) {
        return (i & 0x80) != 0 ? 0 : a.Byte[(j & 0x30) | (i & 0x0F)];
    });
}
