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
inline const uint8_t* NextBoundary(const uint8_t* p) {
    return p + (Width - (reinterpret_cast<uintptr_t>(p) & (Width - 1)));
}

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
        __m128i a = LoadAligned(q), b = LoadAligned(q + Width);
        __m128i c = LoadAligned(q + 2 * Width), d = LoadAligned(q + 3 * Width);
        StoreAligned(q, FlipRange<Lo>(a));
        StoreAligned(q + Width, FlipRange<Lo>(b));
        StoreAligned(q + 2 * Width, FlipRange<Lo>(c));
        StoreAligned(q + 3 * Width, FlipRange<Lo>(d));
    }
    for (; q + Width <= end; q += Width) StoreAligned(q, FlipRange<Lo>(LoadAligned(q)));
    if (q < end) Store(end - Width, FlipRange<Lo>(Load(end - Width)));
}

inline bool AnySet(__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF; }

// Whether FlipCase would change a byte: its blocks, laid out as there,
// gathered and looked at every four, nothing stored.
template <uint8_t Lo>
bool FlipChanges(const uint8_t* p, size_t n) {
    if (n < Width) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p, n);
        return AnySet(InLetterRange<Lo>(LoadAligned(tail)));
    }
    const uint8_t* const end = p + n;
    __m128i found = InLetterRange<Lo>(Load(p));
    const uint8_t* q = NextBoundary(p);
    for (; q + 4 * Width <= end; q += 4 * Width) {
        __m128i ab = _mm_or_si128(InLetterRange<Lo>(LoadAligned(q)), InLetterRange<Lo>(LoadAligned(q + Width)));
        __m128i cd = _mm_or_si128(InLetterRange<Lo>(LoadAligned(q + 2 * Width)), InLetterRange<Lo>(LoadAligned(q + 3 * Width)));
        found = _mm_or_si128(found, _mm_or_si128(ab, cd));
        if (AnySet(found)) return true;
    }
    for (; q + Width <= end; q += Width) found = _mm_or_si128(found, InLetterRange<Lo>(LoadAligned(q)));
    if (q < end) found = _mm_or_si128(found, InLetterRange<Lo>(Load(end - Width)));
    return AnySet(found);
}

// The word mask of one byte, in every lane; only the last lane is used.
inline __m128i WordMaskOf(uint8_t c) { return IsWordByte(c) ? Splat(0xFF) : _mm_setzero_si128(); }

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
    const __m128i startWord = start ? _mm_setzero_si128() : Splat(0xFF);
    __m128i prevWord = startWord;
    if (n < Width) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p, n);
        StoreAligned(tail, MixBlock(LoadAligned(tail), prevWord));
        std::memcpy(p, tail, n);
        return IsWordByte(p[n - 1]) ? 0 : 1;
    }
    uint8_t* const end = p + n;
    Store(p, MixBlock(Load(p), prevWord));
    uint8_t* q = NextBoundary(p);
    if (q < end) prevWord = WordMaskOf(q[-1]);
    for (; q + 4 * Width <= end; q += 4 * Width) {
        __m128i a = LoadAligned(q), b = LoadAligned(q + Width);
        __m128i c = LoadAligned(q + 2 * Width), d = LoadAligned(q + 3 * Width);
        StoreAligned(q, MixBlock(a, prevWord));
        StoreAligned(q + Width, MixBlock(b, prevWord));
        StoreAligned(q + 2 * Width, MixBlock(c, prevWord));
        StoreAligned(q + 3 * Width, MixBlock(d, prevWord));
    }
    for (; q + Width <= end; q += Width) StoreAligned(q, MixBlock(LoadAligned(q), prevWord));
    if (q < end) {
        uint8_t* last = end - Width;
        prevWord = last == p ? startWord : WordMaskOf(last[-1]);
        Store(last, MixBlock(Load(last), prevWord));
    }
    return IsWordByte(end[-1]) ? 0 : 1;
}

// Whether MixCase would change a byte: its blocks, laid out as there,
// each converted and held against itself, looked at every four, nothing
// stored.
inline __m128i MixChange(__m128i v, __m128i& prevWord) { return _mm_xor_si128(MixBlock(v, prevWord), v); }

bool MixChanges(const uint8_t* p, size_t n, uint8_t start) {
    if (n == 0) return false;
    const __m128i startWord = start ? _mm_setzero_si128() : Splat(0xFF);
    __m128i prevWord = startWord;
    if (n < Width) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p, n);
        return AnySet(MixChange(LoadAligned(tail), prevWord));
    }
    const uint8_t* const end = p + n;
    __m128i changes = MixChange(Load(p), prevWord);
    const uint8_t* q = NextBoundary(p);
    if (q < end) prevWord = WordMaskOf(q[-1]);
    for (; q + 4 * Width <= end; q += 4 * Width) {
        __m128i a = MixChange(LoadAligned(q), prevWord);
        __m128i b = MixChange(LoadAligned(q + Width), prevWord);
        __m128i c = MixChange(LoadAligned(q + 2 * Width), prevWord);
        __m128i d = MixChange(LoadAligned(q + 3 * Width), prevWord);
        changes = _mm_or_si128(changes, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
        if (AnySet(changes)) return true;
    }
    for (; q + Width <= end; q += Width) changes = _mm_or_si128(changes, MixChange(LoadAligned(q), prevWord));
    if (q < end) {
        const uint8_t* last = end - Width;
        prevWord = last == p ? startWord : WordMaskOf(last[-1]);
        changes = _mm_or_si128(changes, MixChange(Load(last), prevWord));
    }
    return AnySet(changes);
}

void Sse2Upcase(ConvBuffer& b) { FlipCase<'a'>(UpDownView(b), b.Length); }
void Sse2Downcase(ConvBuffer& b) { FlipCase<'A'>(UpDownView(b), b.Length); }
uint8_t Sse2Mixedcase(ConvBuffer& b) { return MixCase(MixedView(b), b.Length, b.StartFlag); }
bool Sse2UpcaseChanges(const ConvBuffer& b) { return FlipChanges<'a'>(UpDownView(b), b.Length); }
bool Sse2DowncaseChanges(const ConvBuffer& b) { return FlipChanges<'A'>(UpDownView(b), b.Length); }
bool Sse2MixedcaseChanges(const ConvBuffer& b) { return MixChanges(MixedView(b), b.Length, b.StartFlag); }

}  // namespace

const TransformSet Sse2Transforms = {Sse2Upcase,        Sse2Downcase,        Sse2Mixedcase,
                                     Sse2UpcaseChanges, Sse2DowncaseChanges, Sse2MixedcaseChanges};

#endif
