// The 32-byte path for processors with AVX2, chosen at run time. Only the
// functions of this file carry the avx2 target, so nothing compiled here can
// end up shared with code that runs on processors without it.
#if defined(__x86_64__)

#include "convert/CaseTransformsPaths.h"

#include <immintrin.h>

#include <cstring>

#define CC_AVX2 __attribute__((target("avx2")))

namespace {

constexpr size_t Width = 32;

CC_AVX2 inline __m256i Load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
CC_AVX2 inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
CC_AVX2 inline __m256i Splat(int c) { return _mm256_set1_epi8(static_cast<char>(c)); }

// All ones in the lanes holding Lo .. Lo+25 (see the SSE2 path).
template <uint8_t Lo>
CC_AVX2 inline __m256i InLetterRange(__m256i v) {
    return _mm256_cmpgt_epi8(Splat(0x80 + 26), _mm256_add_epi8(v, Splat(0x80 - Lo)));
}

template <uint8_t Lo>
CC_AVX2 inline __m256i FlipRange(__m256i v) {
    return _mm256_xor_si256(v, _mm256_and_si256(InLetterRange<Lo>(v), Splat(0x20)));
}

template <uint8_t Lo>
CC_AVX2 void FlipCase(uint8_t* p, size_t n) {
    size_t i = 0;
    for (; i + 4 * Width <= n; i += 4 * Width) {
        __m256i a = Load(p + i), b = Load(p + i + Width);
        __m256i c = Load(p + i + 2 * Width), d = Load(p + i + 3 * Width);
        Store(p + i, FlipRange<Lo>(a));
        Store(p + i + Width, FlipRange<Lo>(b));
        Store(p + i + 2 * Width, FlipRange<Lo>(c));
        Store(p + i + 3 * Width, FlipRange<Lo>(d));
    }
    for (; i + Width <= n; i += Width) Store(p + i, FlipRange<Lo>(Load(p + i)));
    if (i < n) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p + i, n - i);
        Store(tail, FlipRange<Lo>(Load(tail)));
        std::memcpy(p + i, tail, n - i);
    }
}

// One block of Mixedcase (see the SSE2 path). The byte shift has to cross
// the two 128-bit halves, so the high half of the last block's word mask is
// kept apart and slid in under the low half of this one; insert and extract
// stay cheap where a full-width permute is slow.
CC_AVX2 inline __m256i MixBlock(__m256i v, __m128i& prevHigh) {
    __m256i letter = InLetterRange<'a'>(_mm256_or_si256(v, Splat(0x20)));
    __m256i word = _mm256_or_si256(letter, _mm256_cmpeq_epi8(v, Splat('\'')));
    __m256i below = _mm256_inserti128_si256(_mm256_castsi128_si256(prevHigh), _mm256_castsi256_si128(word), 1);
    __m256i afterWord = _mm256_alignr_epi8(word, below, 15);
    prevHigh = _mm256_extracti128_si256(word, 1);
    __m256i bit = _mm256_and_si256(letter, Splat(0x20));
    return _mm256_or_si256(_mm256_andnot_si256(bit, v), _mm256_and_si256(bit, afterWord));
}

CC_AVX2 uint8_t MixCase(uint8_t* p, size_t n, uint8_t start) {
    if (n == 0) return start;
    __m128i prevHigh = start ? _mm_setzero_si128() : _mm_set1_epi8(-1);
    size_t i = 0;
    for (; i + 4 * Width <= n; i += 4 * Width) {
        __m256i a = Load(p + i), b = Load(p + i + Width);
        __m256i c = Load(p + i + 2 * Width), d = Load(p + i + 3 * Width);
        Store(p + i, MixBlock(a, prevHigh));
        Store(p + i + Width, MixBlock(b, prevHigh));
        Store(p + i + 2 * Width, MixBlock(c, prevHigh));
        Store(p + i + 3 * Width, MixBlock(d, prevHigh));
    }
    for (; i + Width <= n; i += Width) Store(p + i, MixBlock(Load(p + i), prevHigh));
    if (i < n) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p + i, n - i);
        Store(tail, MixBlock(Load(tail), prevHigh));
        std::memcpy(p + i, tail, n - i);
    }
    return IsWordByte(p[n - 1]) ? 0 : 1;
}

CC_AVX2 void Avx2Upcase(ConvBuffer& b) { FlipCase<'a'>(UpDownBytes(b), b.Length); }
CC_AVX2 void Avx2Downcase(ConvBuffer& b) { FlipCase<'A'>(UpDownBytes(b), b.Length); }
CC_AVX2 uint8_t Avx2Mixedcase(ConvBuffer& b) { return MixCase(MixedBytes(b), b.Length, b.StartFlag); }

}  // namespace

const TransformSet Avx2Transforms = {Avx2Upcase, Avx2Downcase, Avx2Mixedcase};

#endif
