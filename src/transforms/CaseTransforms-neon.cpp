// The arm64 path: every arm64 processor has NEON. The blocks are laid out as
// in the SSE2 path: an unaligned head, aligned blocks from the next 16-byte
// boundary, an unaligned last block ending at Length. NEON compares
// unsigned bytes directly and has a bitwise select.
#if defined(__aarch64__)

#include "transforms/CaseTransformsPaths.h"

#include <arm_neon.h>

#include <cstring>

namespace {

constexpr size_t Width = 16;

inline uint8_t* NextBoundary(uint8_t* p) {
    return p + (Width - (reinterpret_cast<uintptr_t>(p) & (Width - 1)));
}
inline const uint8_t* NextBoundary(const uint8_t* p) {
    return p + (Width - (reinterpret_cast<uintptr_t>(p) & (Width - 1)));
}

template <uint8_t Lo>
inline uint8x16_t InLetterRange(uint8x16_t v) {
    return vcltq_u8(vsubq_u8(v, vdupq_n_u8(Lo)), vdupq_n_u8(26));
}

template <uint8_t Lo>
inline uint8x16_t FlipRange(uint8x16_t v) {
    return veorq_u8(v, vandq_u8(InLetterRange<Lo>(v), vdupq_n_u8(0x20)));
}

template <uint8_t Lo>
void FlipCase(uint8_t* p, size_t n) {
    if (n < Width) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p, n);
        vst1q_u8(tail, FlipRange<Lo>(vld1q_u8(tail)));
        std::memcpy(p, tail, n);
        return;
    }
    uint8_t* const end = p + n;
    vst1q_u8(p, FlipRange<Lo>(vld1q_u8(p)));
    uint8_t* q = NextBoundary(p);
    for (; q + 4 * Width <= end; q += 4 * Width) {
        uint8x16_t a = vld1q_u8(q), b = vld1q_u8(q + Width);
        uint8x16_t c = vld1q_u8(q + 2 * Width), d = vld1q_u8(q + 3 * Width);
        vst1q_u8(q, FlipRange<Lo>(a));
        vst1q_u8(q + Width, FlipRange<Lo>(b));
        vst1q_u8(q + 2 * Width, FlipRange<Lo>(c));
        vst1q_u8(q + 3 * Width, FlipRange<Lo>(d));
    }
    for (; q + Width <= end; q += Width) vst1q_u8(q, FlipRange<Lo>(vld1q_u8(q)));
    if (q < end) vst1q_u8(end - Width, FlipRange<Lo>(vld1q_u8(end - Width)));
}

inline bool AnySet(uint8x16_t v) { return vmaxvq_u8(v) != 0; }

// Whether FlipCase would change a byte: its blocks, laid out as there,
// gathered and looked at every four, nothing stored.
template <uint8_t Lo>
bool FlipChanges(const uint8_t* p, size_t n) {
    if (n < Width) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p, n);
        return AnySet(InLetterRange<Lo>(vld1q_u8(tail)));
    }
    const uint8_t* const end = p + n;
    uint8x16_t found = InLetterRange<Lo>(vld1q_u8(p));
    const uint8_t* q = NextBoundary(p);
    for (; q + 4 * Width <= end; q += 4 * Width) {
        uint8x16_t ab = vorrq_u8(InLetterRange<Lo>(vld1q_u8(q)), InLetterRange<Lo>(vld1q_u8(q + Width)));
        uint8x16_t cd = vorrq_u8(InLetterRange<Lo>(vld1q_u8(q + 2 * Width)), InLetterRange<Lo>(vld1q_u8(q + 3 * Width)));
        found = vorrq_u8(found, vorrq_u8(ab, cd));
        if (AnySet(found)) return true;
    }
    for (; q + Width <= end; q += Width) found = vorrq_u8(found, InLetterRange<Lo>(vld1q_u8(q)));
    if (q < end) found = vorrq_u8(found, InLetterRange<Lo>(vld1q_u8(end - Width)));
    return AnySet(found);
}

// The word mask of one byte in every lane; only the last lane is used.
inline uint8x16_t WordMaskOf(uint8_t c) { return vdupq_n_u8(IsWordByte(c) ? 0xFF : 0); }

// One block of Mixedcase: bit 5 of each letter is taken from the word mask
// of the byte before it (set: lower case, clear: upper case).
inline uint8x16_t MixBlock(uint8x16_t v, uint8x16_t& prevWord) {
    uint8x16_t letter = InLetterRange<'a'>(vorrq_u8(v, vdupq_n_u8(0x20)));
    uint8x16_t word = vorrq_u8(letter, vceqq_u8(v, vdupq_n_u8('\'')));
    uint8x16_t afterWord = vextq_u8(prevWord, word, 15);
    prevWord = word;
    return vbslq_u8(vandq_u8(letter, vdupq_n_u8(0x20)), afterWord, v);
}

uint8_t MixCase(uint8_t* p, size_t n, uint8_t start) {
    if (n == 0) return start;
    const uint8x16_t startWord = vdupq_n_u8(start ? 0 : 0xFF);
    uint8x16_t prevWord = startWord;
    if (n < Width) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p, n);
        vst1q_u8(tail, MixBlock(vld1q_u8(tail), prevWord));
        std::memcpy(p, tail, n);
        return IsWordByte(p[n - 1]) ? 0 : 1;
    }
    uint8_t* const end = p + n;
    vst1q_u8(p, MixBlock(vld1q_u8(p), prevWord));
    uint8_t* q = NextBoundary(p);
    if (q < end) prevWord = WordMaskOf(q[-1]);
    for (; q + 4 * Width <= end; q += 4 * Width) {
        uint8x16_t a = vld1q_u8(q), b = vld1q_u8(q + Width);
        uint8x16_t c = vld1q_u8(q + 2 * Width), d = vld1q_u8(q + 3 * Width);
        vst1q_u8(q, MixBlock(a, prevWord));
        vst1q_u8(q + Width, MixBlock(b, prevWord));
        vst1q_u8(q + 2 * Width, MixBlock(c, prevWord));
        vst1q_u8(q + 3 * Width, MixBlock(d, prevWord));
    }
    for (; q + Width <= end; q += Width) vst1q_u8(q, MixBlock(vld1q_u8(q), prevWord));
    if (q < end) {
        uint8_t* last = end - Width;
        prevWord = last == p ? startWord : WordMaskOf(last[-1]);
        vst1q_u8(last, MixBlock(vld1q_u8(last), prevWord));
    }
    return IsWordByte(end[-1]) ? 0 : 1;
}

// Whether MixCase would change a byte: its blocks, laid out as there,
// each converted and held against itself, looked at every four, nothing
// stored.
inline uint8x16_t MixChange(uint8x16_t v, uint8x16_t& prevWord) { return veorq_u8(MixBlock(v, prevWord), v); }

bool MixChanges(const uint8_t* p, size_t n, uint8_t start) {
    if (n == 0) return false;
    const uint8x16_t startWord = vdupq_n_u8(start ? 0 : 0xFF);
    uint8x16_t prevWord = startWord;
    if (n < Width) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p, n);
        return AnySet(MixChange(vld1q_u8(tail), prevWord));
    }
    const uint8_t* const end = p + n;
    uint8x16_t changes = MixChange(vld1q_u8(p), prevWord);
    const uint8_t* q = NextBoundary(p);
    if (q < end) prevWord = WordMaskOf(q[-1]);
    for (; q + 4 * Width <= end; q += 4 * Width) {
        uint8x16_t a = MixChange(vld1q_u8(q), prevWord);
        uint8x16_t b = MixChange(vld1q_u8(q + Width), prevWord);
        uint8x16_t c = MixChange(vld1q_u8(q + 2 * Width), prevWord);
        uint8x16_t d = MixChange(vld1q_u8(q + 3 * Width), prevWord);
        changes = vorrq_u8(changes, vorrq_u8(vorrq_u8(a, b), vorrq_u8(c, d)));
        if (AnySet(changes)) return true;
    }
    for (; q + Width <= end; q += Width) changes = vorrq_u8(changes, MixChange(vld1q_u8(q), prevWord));
    if (q < end) {
        const uint8_t* last = end - Width;
        prevWord = last == p ? startWord : WordMaskOf(last[-1]);
        changes = vorrq_u8(changes, MixChange(vld1q_u8(last), prevWord));
    }
    return AnySet(changes);
}

void NeonUpcase(ConvBuffer& b) { FlipCase<'a'>(UpDownView(b), b.Length); }
void NeonDowncase(ConvBuffer& b) { FlipCase<'A'>(UpDownView(b), b.Length); }
uint8_t NeonMixedcase(ConvBuffer& b) { return MixCase(MixedView(b), b.Length, b.StartFlag); }
bool NeonUpcaseChanges(const ConvBuffer& b) { return FlipChanges<'a'>(UpDownView(b), b.Length); }
bool NeonDowncaseChanges(const ConvBuffer& b) { return FlipChanges<'A'>(UpDownView(b), b.Length); }
bool NeonMixedcaseChanges(const ConvBuffer& b) { return MixChanges(MixedView(b), b.Length, b.StartFlag); }

}  // namespace

const TransformSet NeonTransforms = {NeonUpcase,        NeonDowncase,        NeonMixedcase,
                                     NeonUpcaseChanges, NeonDowncaseChanges, NeonMixedcaseChanges};

#endif
