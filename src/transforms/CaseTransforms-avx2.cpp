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
inline const uint8_t* NextBoundary(const uint8_t* p) {
    return p + (Width - (reinterpret_cast<uintptr_t>(p) & (Width - 1)));
}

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
    if (n < Width) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p, n);
        StoreAligned(tail, FlipRange<Lo>(LoadAligned(tail)));
        std::memcpy(p, tail, n);
        return;
    }
    uint8_t* const end = p + n;
    Store(p, FlipRange<Lo>(Load(p)));
    uint8_t* q = NextBoundary(p);
    for (; q + 4 * Width <= end; q += 4 * Width) {
        __m256i a = LoadAligned(q), b = LoadAligned(q + Width);
        __m256i c = LoadAligned(q + 2 * Width), d = LoadAligned(q + 3 * Width);
        StoreAligned(q, FlipRange<Lo>(a));
        StoreAligned(q + Width, FlipRange<Lo>(b));
        StoreAligned(q + 2 * Width, FlipRange<Lo>(c));
        StoreAligned(q + 3 * Width, FlipRange<Lo>(d));
    }
    for (; q + Width <= end; q += Width) StoreAligned(q, FlipRange<Lo>(LoadAligned(q)));
    if (q < end) Store(end - Width, FlipRange<Lo>(Load(end - Width)));
}

CC_AVX2 inline bool AnySet(__m256i v) { return _mm256_testz_si256(v, v) == 0; }

// Whether FlipCase would change a byte: its blocks, laid out as there,
// gathered and looked at every four, nothing stored.
template <uint8_t Lo>
CC_AVX2 bool FlipChanges(const uint8_t* p, size_t n) {
    if (n < Width) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p, n);
        return AnySet(InLetterRange<Lo>(LoadAligned(tail)));
    }
    const uint8_t* const end = p + n;
    __m256i found = InLetterRange<Lo>(Load(p));
    const uint8_t* q = NextBoundary(p);
    for (; q + 4 * Width <= end; q += 4 * Width) {
        __m256i ab = _mm256_or_si256(InLetterRange<Lo>(LoadAligned(q)), InLetterRange<Lo>(LoadAligned(q + Width)));
        __m256i cd = _mm256_or_si256(InLetterRange<Lo>(LoadAligned(q + 2 * Width)), InLetterRange<Lo>(LoadAligned(q + 3 * Width)));
        found = _mm256_or_si256(found, _mm256_or_si256(ab, cd));
        if (AnySet(found)) return true;
    }
    for (; q + Width <= end; q += Width) found = _mm256_or_si256(found, InLetterRange<Lo>(LoadAligned(q)));
    if (q < end) found = _mm256_or_si256(found, InLetterRange<Lo>(Load(end - Width)));
    return AnySet(found);
}

// The word mask of one byte in the high half; only its last lane is used.
CC_AVX2 inline __m128i WordMaskOf(uint8_t c) {
    return IsWordByte(c) ? _mm_set1_epi8(-1) : _mm_setzero_si128();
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
    const __m128i startHigh = start ? _mm_setzero_si128() : _mm_set1_epi8(-1);
    __m128i prevHigh = startHigh;
    if (n < Width) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p, n);
        StoreAligned(tail, MixBlock(LoadAligned(tail), prevHigh));
        std::memcpy(p, tail, n);
        return IsWordByte(p[n - 1]) ? 0 : 1;
    }
    uint8_t* const end = p + n;
    Store(p, MixBlock(Load(p), prevHigh));
    uint8_t* q = NextBoundary(p);
    if (q < end) prevHigh = WordMaskOf(q[-1]);
    for (; q + 4 * Width <= end; q += 4 * Width) {
        __m256i a = LoadAligned(q), b = LoadAligned(q + Width);
        __m256i c = LoadAligned(q + 2 * Width), d = LoadAligned(q + 3 * Width);
        StoreAligned(q, MixBlock(a, prevHigh));
        StoreAligned(q + Width, MixBlock(b, prevHigh));
        StoreAligned(q + 2 * Width, MixBlock(c, prevHigh));
        StoreAligned(q + 3 * Width, MixBlock(d, prevHigh));
    }
    for (; q + Width <= end; q += Width) StoreAligned(q, MixBlock(LoadAligned(q), prevHigh));
    if (q < end) {
        uint8_t* last = end - Width;
        prevHigh = last == p ? startHigh : WordMaskOf(last[-1]);
        Store(last, MixBlock(Load(last), prevHigh));
    }
    return IsWordByte(end[-1]) ? 0 : 1;
}

// Whether MixCase would change a byte: its blocks, laid out as there,
// each converted and held against itself, looked at every four, nothing
// stored.
CC_AVX2 inline __m256i MixChange(__m256i v, __m128i& prevHigh) { return _mm256_xor_si256(MixBlock(v, prevHigh), v); }

CC_AVX2 bool MixChanges(const uint8_t* p, size_t n, uint8_t start) {
    if (n == 0) return false;
    const __m128i startHigh = start ? _mm_setzero_si128() : _mm_set1_epi8(-1);
    __m128i prevHigh = startHigh;
    if (n < Width) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p, n);
        return AnySet(MixChange(LoadAligned(tail), prevHigh));
    }
    const uint8_t* const end = p + n;
    __m256i changes = MixChange(Load(p), prevHigh);
    const uint8_t* q = NextBoundary(p);
    if (q < end) prevHigh = WordMaskOf(q[-1]);
    for (; q + 4 * Width <= end; q += 4 * Width) {
        __m256i a = MixChange(LoadAligned(q), prevHigh);
        __m256i b = MixChange(LoadAligned(q + Width), prevHigh);
        __m256i c = MixChange(LoadAligned(q + 2 * Width), prevHigh);
        __m256i d = MixChange(LoadAligned(q + 3 * Width), prevHigh);
        changes = _mm256_or_si256(changes, _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d)));
        if (AnySet(changes)) return true;
    }
    for (; q + Width <= end; q += Width) changes = _mm256_or_si256(changes, MixChange(LoadAligned(q), prevHigh));
    if (q < end) {
        const uint8_t* last = end - Width;
        prevHigh = last == p ? startHigh : WordMaskOf(last[-1]);
        changes = _mm256_or_si256(changes, MixChange(Load(last), prevHigh));
    }
    return AnySet(changes);
}

CC_AVX2 void Avx2Upcase(ConvBuffer& b) { FlipCase<'a'>(UpDownView(b), b.Length); }
CC_AVX2 void Avx2Downcase(ConvBuffer& b) { FlipCase<'A'>(UpDownView(b), b.Length); }
CC_AVX2 uint8_t Avx2Mixedcase(ConvBuffer& b) { return MixCase(MixedView(b), b.Length, b.StartFlag); }
CC_AVX2 bool Avx2UpcaseChanges(const ConvBuffer& b) { return FlipChanges<'a'>(UpDownView(b), b.Length); }
CC_AVX2 bool Avx2DowncaseChanges(const ConvBuffer& b) { return FlipChanges<'A'>(UpDownView(b), b.Length); }
CC_AVX2 bool Avx2MixedcaseChanges(const ConvBuffer& b) { return MixChanges(MixedView(b), b.Length, b.StartFlag); }

}  // namespace

const TransformSet Avx2Transforms = {Avx2Upcase,        Avx2Downcase,        Avx2Mixedcase,
                                     Avx2UpcaseChanges, Avx2DowncaseChanges, Avx2MixedcaseChanges};

#endif
