// The x86-64 baseline: every x86-64 processor has SSE2, so this path needs no
// check. Sixteen bytes a step; a short last piece goes through a zeroed
// block on the stack so that no byte past Length is read or written.
#if defined(__x86_64__)

#include "convert/CaseTransformsPaths.h"

#include <emmintrin.h>

#include <cstring>

namespace {

constexpr size_t Width = 16;

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Splat(int c) { return _mm_set1_epi8(static_cast<char>(c)); }

// All ones in the lanes holding Lo .. Lo+25: the bias moves that range to
// the bottom of the signed bytes, where one compare finds it.
template <uint8_t Lo>
inline __m128i InLetterRange(__m128i v) {
    return _mm_cmplt_epi8(_mm_add_epi8(v, Splat(0x80 - Lo)), Splat(0x80 + 26));
}

// Upper and lower case differ only in bit 5.
template <uint8_t Lo>
inline __m128i FlipRange(__m128i v) {
    return _mm_xor_si128(v, _mm_and_si128(InLetterRange<Lo>(v), Splat(0x20)));
}

template <uint8_t Lo>
void FlipCase(uint8_t* p, size_t n) {
    size_t i = 0;
    for (; i + 4 * Width <= n; i += 4 * Width) {
        __m128i a = Load(p + i), b = Load(p + i + Width);
        __m128i c = Load(p + i + 2 * Width), d = Load(p + i + 3 * Width);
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

// One block of Mixedcase. prevWord holds, in its last lane, whether the byte
// before the block belongs to a word; on return it holds this block's mask.
// A letter after a word byte gets bit 5 set (lower case), any other letter
// gets it cleared (upper case).
inline __m128i MixBlock(__m128i v, __m128i& prevWord) {
    __m128i letter = InLetterRange<'a'>(_mm_or_si128(v, Splat(0x20)));
    __m128i word = _mm_or_si128(letter, _mm_cmpeq_epi8(v, Splat('\'')));
    __m128i afterWord = _mm_or_si128(_mm_slli_si128(word, 1), _mm_srli_si128(prevWord, 15));
    prevWord = word;
    __m128i bit = _mm_and_si128(letter, Splat(0x20));
    return _mm_or_si128(_mm_andnot_si128(bit, v), _mm_and_si128(bit, afterWord));
}

uint8_t MixCase(uint8_t* p, size_t n, uint8_t start) {
    if (n == 0) return start;
    __m128i prevWord = start ? _mm_setzero_si128() : Splat(0xFF);
    size_t i = 0;
    for (; i + 4 * Width <= n; i += 4 * Width) {
        __m128i a = Load(p + i), b = Load(p + i + Width);
        __m128i c = Load(p + i + 2 * Width), d = Load(p + i + 3 * Width);
        Store(p + i, MixBlock(a, prevWord));
        Store(p + i + Width, MixBlock(b, prevWord));
        Store(p + i + 2 * Width, MixBlock(c, prevWord));
        Store(p + i + 3 * Width, MixBlock(d, prevWord));
    }
    for (; i + Width <= n; i += Width) Store(p + i, MixBlock(Load(p + i), prevWord));
    if (i < n) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p + i, n - i);
        Store(tail, MixBlock(Load(tail), prevWord));
        std::memcpy(p + i, tail, n - i);
    }
    return IsWordByte(p[n - 1]) ? 0 : 1;
}

void Sse2Upcase(ConvBuffer& b) { FlipCase<'a'>(UpDownBytes(b), b.Length); }
void Sse2Downcase(ConvBuffer& b) { FlipCase<'A'>(UpDownBytes(b), b.Length); }
uint8_t Sse2Mixedcase(ConvBuffer& b) { return MixCase(MixedBytes(b), b.Length, b.StartFlag); }

}  // namespace

const TransformSet Sse2Transforms = {Sse2Upcase, Sse2Downcase, Sse2Mixedcase};

#endif
