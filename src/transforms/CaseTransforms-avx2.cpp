// The 32-byte path for processors with AVX2, chosen at run time. Only the
// functions of this file carry the avx2 target, so nothing compiled here can
// end up shared with code that runs on processors without it. The blocks are
// laid out as in the SSE2 path: an unaligned head, aligned blocks from the
// next 32-byte boundary, an unaligned last block ending at Length.
#if defined(__x86_64__)

#include "transforms/CaseTransformsPaths.h"

#include <immintrin.h>

#include <cstring>

#define CC_AVX2 __attribute__((target("avx2")))

namespace {

constexpr size_t Width = 32;

CC_AVX2 inline __m256i Load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
CC_AVX2 inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
CC_AVX2 inline __m256i LoadAligned(const uint8_t* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}
CC_AVX2 inline void StoreAligned(uint8_t* p, __m256i v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
}
CC_AVX2 inline __m256i Splat(int c) { return _mm256_set1_epi8(static_cast<char>(c)); }

inline uint8_t* NextBoundary(uint8_t* p) {
    return p + (Width - (reinterpret_cast<uintptr_t>(p) & (Width - 1)));
}

// All ones in the lanes holding Lo .. Lo+25 (see the SSE2 path).
template <uint8_t Lo>
CC_AVX2 inline __m256i InLetterRange(__m256i v) {
    return _mm256_cmpgt_epi8(Splat(0x80 + 26), _mm256_add_epi8(v, Splat(0x80 - Lo)));
}

// The bit each byte flips: bit 5 of the letters Lo .. Lo+25.
template <uint8_t Lo>
CC_AVX2 inline __m256i FlipOf(__m256i v) {
    return _mm256_and_si256(InLetterRange<Lo>(v), Splat(0x20));
}

CC_AVX2 inline bool AnySet(__m256i v) { return _mm256_testz_si256(v, v) == 0; }

// Every block's flips are gathered, so the chunk tells whether it changed
// at the cost of one OR a block.
template <uint8_t Lo>
CC_AVX2 bool FlipCase(uint8_t* p, size_t n) {
    if (n < Width) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p, n);
        __m256i v = LoadAligned(tail), flip = FlipOf<Lo>(v);
        StoreAligned(tail, _mm256_xor_si256(v, flip));
        std::memcpy(p, tail, n);
        return AnySet(flip);
    }
    uint8_t* const end = p + n;
    __m256i head = Load(p), flips = FlipOf<Lo>(head);
    Store(p, _mm256_xor_si256(head, flips));
    uint8_t* q = NextBoundary(p);
    for (; q + 4 * Width <= end; q += 4 * Width) {
        __m256i a = LoadAligned(q), b = LoadAligned(q + Width);
        __m256i c = LoadAligned(q + 2 * Width), d = LoadAligned(q + 3 * Width);
        __m256i fa = FlipOf<Lo>(a), fb = FlipOf<Lo>(b), fc = FlipOf<Lo>(c), fd = FlipOf<Lo>(d);
        StoreAligned(q, _mm256_xor_si256(a, fa));
        StoreAligned(q + Width, _mm256_xor_si256(b, fb));
        StoreAligned(q + 2 * Width, _mm256_xor_si256(c, fc));
        StoreAligned(q + 3 * Width, _mm256_xor_si256(d, fd));
        flips = _mm256_or_si256(flips, _mm256_or_si256(_mm256_or_si256(fa, fb), _mm256_or_si256(fc, fd)));
    }
    for (; q + Width <= end; q += Width) {
        __m256i v = LoadAligned(q), flip = FlipOf<Lo>(v);
        StoreAligned(q, _mm256_xor_si256(v, flip));
        flips = _mm256_or_si256(flips, flip);
    }
    if (q < end) {
        __m256i v = Load(end - Width), flip = FlipOf<Lo>(v);
        Store(end - Width, _mm256_xor_si256(v, flip));
        flips = _mm256_or_si256(flips, flip);
    }
    return AnySet(flips);
}

// The word mask of one byte in the high half; only its last lane is used.
CC_AVX2 inline __m128i WordMaskOf(uint8_t c) {
    return IsWordByte(c) ? _mm_set1_epi8(-1) : _mm_setzero_si128();
}

// One block of Mixedcase (see the SSE2 path). The byte shift has to cross
// the two 128-bit halves, so the high half of the last block's word mask is
// kept apart and slid in under the low half of this one; insert and extract
// stay cheap where a full-width permute is slow. The bits the block changes
// are added to changes.
CC_AVX2 inline __m256i MixBlock(__m256i v, __m128i& prevHigh, __m256i& changes) {
    __m256i letter = InLetterRange<'a'>(_mm256_or_si256(v, Splat(0x20)));
    __m256i word = _mm256_or_si256(letter, _mm256_cmpeq_epi8(v, Splat('\'')));
    __m256i below = _mm256_inserti128_si256(_mm256_castsi128_si256(prevHigh), _mm256_castsi256_si128(word), 1);
    __m256i afterWord = _mm256_alignr_epi8(word, below, 15);
    prevHigh = _mm256_extracti128_si256(word, 1);
    __m256i bit = _mm256_and_si256(letter, Splat(0x20));
    __m256i out = _mm256_or_si256(_mm256_andnot_si256(bit, v), _mm256_and_si256(bit, afterWord));
    changes = _mm256_or_si256(changes, _mm256_xor_si256(out, v));
    return out;
}

CC_AVX2 MixedcaseEnd MixCase(uint8_t* p, size_t n, uint8_t start) {
    if (n == 0) return {start, false};
    const __m128i startHigh = start ? _mm_setzero_si128() : _mm_set1_epi8(-1);
    __m128i prevHigh = startHigh;
    __m256i changes = _mm256_setzero_si256();
    if (n < Width) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p, n);
        StoreAligned(tail, MixBlock(LoadAligned(tail), prevHigh, changes));
        std::memcpy(p, tail, n);
        return {static_cast<uint8_t>(IsWordByte(p[n - 1]) ? 0 : 1), AnySet(changes)};
    }
    uint8_t* const end = p + n;
    Store(p, MixBlock(Load(p), prevHigh, changes));
    uint8_t* q = NextBoundary(p);
    if (q < end) prevHigh = WordMaskOf(q[-1]);
    for (; q + 4 * Width <= end; q += 4 * Width) {
        __m256i a = LoadAligned(q), b = LoadAligned(q + Width);
        __m256i c = LoadAligned(q + 2 * Width), d = LoadAligned(q + 3 * Width);
        __m256i ca = _mm256_setzero_si256(), cc = _mm256_setzero_si256();
        StoreAligned(q, MixBlock(a, prevHigh, ca));
        StoreAligned(q + Width, MixBlock(b, prevHigh, ca));
        StoreAligned(q + 2 * Width, MixBlock(c, prevHigh, cc));
        StoreAligned(q + 3 * Width, MixBlock(d, prevHigh, cc));
        changes = _mm256_or_si256(changes, _mm256_or_si256(ca, cc));
    }
    for (; q + Width <= end; q += Width) StoreAligned(q, MixBlock(LoadAligned(q), prevHigh, changes));
    if (q < end) {
        uint8_t* last = end - Width;
        prevHigh = last == p ? startHigh : WordMaskOf(last[-1]);
        Store(last, MixBlock(Load(last), prevHigh, changes));
    }
    return {static_cast<uint8_t>(IsWordByte(end[-1]) ? 0 : 1), AnySet(changes)};
}

CC_AVX2 bool Avx2Upcase(ConvBuffer& b) { return FlipCase<'a'>(UpDownView(b), b.Length); }
CC_AVX2 bool Avx2Downcase(ConvBuffer& b) { return FlipCase<'A'>(UpDownView(b), b.Length); }
CC_AVX2 MixedcaseEnd Avx2Mixedcase(ConvBuffer& b) { return MixCase(MixedView(b), b.Length, b.StartFlag); }

}  // namespace

const TransformSet Avx2Transforms = {Avx2Upcase, Avx2Downcase, Avx2Mixedcase};

#endif
