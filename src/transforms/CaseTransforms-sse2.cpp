// The x86-64 baseline: every x86-64 processor has SSE2, so this path needs no
// check. Sixteen bytes a step. The chunk starts wherever the record puts it,
// so one unaligned block covers its head and the loop runs from the next
// 16-byte boundary (split loads and stores cost about half the speed); a
// last unaligned block ends exactly at Length, and a chunk shorter than one
// block goes through a zeroed block on the stack. Blocks that overlap are
// converted twice, which changes nothing: a converted letter stays a letter
// and is already in the case the rule gives it.
#if defined(__x86_64__)

#include "transforms/CaseTransformsPaths.h"

#include <emmintrin.h>

#include <cstring>

namespace {

constexpr size_t Width = 16;

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i LoadAligned(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline void StoreAligned(uint8_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Splat(int c) { return _mm_set1_epi8(static_cast<char>(c)); }

// The first block boundary after p.
inline uint8_t* NextBoundary(uint8_t* p) {
    return p + (Width - (reinterpret_cast<uintptr_t>(p) & (Width - 1)));
}

// All ones in the lanes holding Lo .. Lo+25: the bias moves that range to
// the bottom of the signed bytes, where one compare finds it.
template <uint8_t Lo>
inline __m128i InLetterRange(__m128i v) {
    return _mm_cmplt_epi8(_mm_add_epi8(v, Splat(0x80 - Lo)), Splat(0x80 + 26));
}

// Upper and lower case differ only in bit 5: the bit each byte flips.
template <uint8_t Lo>
inline __m128i FlipOf(__m128i v) {
    return _mm_and_si128(InLetterRange<Lo>(v), Splat(0x20));
}

inline bool AnySet(__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF; }

// Every block's flips are gathered, so the chunk tells whether it changed
// at the cost of one OR a block.
template <uint8_t Lo>
bool FlipCase(uint8_t* p, size_t n) {
    if (n < Width) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p, n);
        __m128i v = LoadAligned(tail), flip = FlipOf<Lo>(v);
        StoreAligned(tail, _mm_xor_si128(v, flip));
        std::memcpy(p, tail, n);
        return AnySet(flip);
    }
    uint8_t* const end = p + n;
    __m128i head = Load(p), flips = FlipOf<Lo>(head);
    Store(p, _mm_xor_si128(head, flips));
    uint8_t* q = NextBoundary(p);
    for (; q + 4 * Width <= end; q += 4 * Width) {
        __m128i a = LoadAligned(q), b = LoadAligned(q + Width);
        __m128i c = LoadAligned(q + 2 * Width), d = LoadAligned(q + 3 * Width);
        __m128i fa = FlipOf<Lo>(a), fb = FlipOf<Lo>(b), fc = FlipOf<Lo>(c), fd = FlipOf<Lo>(d);
        StoreAligned(q, _mm_xor_si128(a, fa));
        StoreAligned(q + Width, _mm_xor_si128(b, fb));
        StoreAligned(q + 2 * Width, _mm_xor_si128(c, fc));
        StoreAligned(q + 3 * Width, _mm_xor_si128(d, fd));
        flips = _mm_or_si128(flips, _mm_or_si128(_mm_or_si128(fa, fb), _mm_or_si128(fc, fd)));
    }
    for (; q + Width <= end; q += Width) {
        __m128i v = LoadAligned(q), flip = FlipOf<Lo>(v);
        StoreAligned(q, _mm_xor_si128(v, flip));
        flips = _mm_or_si128(flips, flip);
    }
    if (q < end) {
        __m128i v = Load(end - Width), flip = FlipOf<Lo>(v);
        Store(end - Width, _mm_xor_si128(v, flip));
        flips = _mm_or_si128(flips, flip);
    }
    return AnySet(flips);
}

// The word mask of one byte, in every lane; only the last lane is used.
inline __m128i WordMaskOf(uint8_t c) { return IsWordByte(c) ? Splat(0xFF) : _mm_setzero_si128(); }

// One block of Mixedcase. prevWord holds, in its last lane, whether the byte
// before the block belongs to a word; on return it holds this block's mask.
// A letter after a word byte gets bit 5 set (lower case), any other letter
// gets it cleared (upper case). The bits the block changes are added to
// changes.
inline __m128i MixBlock(__m128i v, __m128i& prevWord, __m128i& changes) {
    __m128i letter = InLetterRange<'a'>(_mm_or_si128(v, Splat(0x20)));
    __m128i word = _mm_or_si128(letter, _mm_cmpeq_epi8(v, Splat('\'')));
    __m128i afterWord = _mm_or_si128(_mm_slli_si128(word, 1), _mm_srli_si128(prevWord, 15));
    prevWord = word;
    __m128i bit = _mm_and_si128(letter, Splat(0x20));
    __m128i out = _mm_or_si128(_mm_andnot_si128(bit, v), _mm_and_si128(bit, afterWord));
    changes = _mm_or_si128(changes, _mm_xor_si128(out, v));
    return out;
}

MixedcaseEnd MixCase(uint8_t* p, size_t n, uint8_t start) {
    if (n == 0) return {start, false};
    const __m128i startWord = start ? _mm_setzero_si128() : Splat(0xFF);
    __m128i prevWord = startWord;
    __m128i changes = _mm_setzero_si128();
    if (n < Width) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p, n);
        StoreAligned(tail, MixBlock(LoadAligned(tail), prevWord, changes));
        std::memcpy(p, tail, n);
        return {static_cast<uint8_t>(IsWordByte(p[n - 1]) ? 0 : 1), AnySet(changes)};
    }
    uint8_t* const end = p + n;
    Store(p, MixBlock(Load(p), prevWord, changes));
    uint8_t* q = NextBoundary(p);
    if (q < end) prevWord = WordMaskOf(q[-1]);
    for (; q + 4 * Width <= end; q += 4 * Width) {
        __m128i a = LoadAligned(q), b = LoadAligned(q + Width);
        __m128i c = LoadAligned(q + 2 * Width), d = LoadAligned(q + 3 * Width);
        __m128i ca = _mm_setzero_si128(), cc = _mm_setzero_si128();
        StoreAligned(q, MixBlock(a, prevWord, ca));
        StoreAligned(q + Width, MixBlock(b, prevWord, ca));
        StoreAligned(q + 2 * Width, MixBlock(c, prevWord, cc));
        StoreAligned(q + 3 * Width, MixBlock(d, prevWord, cc));
        changes = _mm_or_si128(changes, _mm_or_si128(ca, cc));
    }
    for (; q + Width <= end; q += Width) StoreAligned(q, MixBlock(LoadAligned(q), prevWord, changes));
    if (q < end) {
        uint8_t* last = end - Width;
        prevWord = last == p ? startWord : WordMaskOf(last[-1]);
        Store(last, MixBlock(Load(last), prevWord, changes));
    }
    return {static_cast<uint8_t>(IsWordByte(end[-1]) ? 0 : 1), AnySet(changes)};
}

bool Sse2Upcase(ConvBuffer& b) { return FlipCase<'a'>(UpDownView(b), b.Length); }
bool Sse2Downcase(ConvBuffer& b) { return FlipCase<'A'>(UpDownView(b), b.Length); }
MixedcaseEnd Sse2Mixedcase(ConvBuffer& b) { return MixCase(MixedView(b), b.Length, b.StartFlag); }

}  // namespace

const TransformSet Sse2Transforms = {Sse2Upcase, Sse2Downcase, Sse2Mixedcase};

#endif
