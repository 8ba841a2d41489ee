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

template <uint8_t Lo>
inline uint8x16_t InLetterRange(uint8x16_t v) {
    return vcltq_u8(vsubq_u8(v, vdupq_n_u8(Lo)), vdupq_n_u8(26));
}

// The bit each byte flips: bit 5 of the letters Lo .. Lo+25.
template <uint8_t Lo>
inline uint8x16_t FlipOf(uint8x16_t v) {
    return vandq_u8(InLetterRange<Lo>(v), vdupq_n_u8(0x20));
}

inline bool AnySet(uint8x16_t v) { return vmaxvq_u8(v) != 0; }

// Every block's flips are gathered, so the chunk tells whether it changed
// at the cost of one OR a block.
template <uint8_t Lo>
bool FlipCase(uint8_t* p, size_t n) {
    if (n < Width) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p, n);
        uint8x16_t v = vld1q_u8(tail), flip = FlipOf<Lo>(v);
        vst1q_u8(tail, veorq_u8(v, flip));
        std::memcpy(p, tail, n);
        return AnySet(flip);
    }
    uint8_t* const end = p + n;
    uint8x16_t head = vld1q_u8(p), flips = FlipOf<Lo>(head);
    vst1q_u8(p, veorq_u8(head, flips));
    uint8_t* q = NextBoundary(p);
    for (; q + 4 * Width <= end; q += 4 * Width) {
        uint8x16_t a = vld1q_u8(q), b = vld1q_u8(q + Width);
        uint8x16_t c = vld1q_u8(q + 2 * Width), d = vld1q_u8(q + 3 * Width);
        uint8x16_t fa = FlipOf<Lo>(a), fb = FlipOf<Lo>(b), fc = FlipOf<Lo>(c), fd = FlipOf<Lo>(d);
        vst1q_u8(q, veorq_u8(a, fa));
        vst1q_u8(q + Width, veorq_u8(b, fb));
        vst1q_u8(q + 2 * Width, veorq_u8(c, fc));
        vst1q_u8(q + 3 * Width, veorq_u8(d, fd));
        flips = vorrq_u8(flips, vorrq_u8(vorrq_u8(fa, fb), vorrq_u8(fc, fd)));
    }
    for (; q + Width <= end; q += Width) {
        uint8x16_t v = vld1q_u8(q), flip = FlipOf<Lo>(v);
        vst1q_u8(q, veorq_u8(v, flip));
        flips = vorrq_u8(flips, flip);
    }
    if (q < end) {
        uint8x16_t v = vld1q_u8(end - Width), flip = FlipOf<Lo>(v);
        vst1q_u8(end - Width, veorq_u8(v, flip));
        flips = vorrq_u8(flips, flip);
    }
    return AnySet(flips);
}

// The word mask of one byte in every lane; only the last lane is used.
inline uint8x16_t WordMaskOf(uint8_t c) { return vdupq_n_u8(IsWordByte(c) ? 0xFF : 0); }

// One block of Mixedcase: bit 5 of each letter is taken from the word mask
// of the byte before it (set: lower case, clear: upper case). The bits the
// block changes are added to changes.
inline uint8x16_t MixBlock(uint8x16_t v, uint8x16_t& prevWord, uint8x16_t& changes) {
    uint8x16_t letter = InLetterRange<'a'>(vorrq_u8(v, vdupq_n_u8(0x20)));
    uint8x16_t word = vorrq_u8(letter, vceqq_u8(v, vdupq_n_u8('\'')));
    uint8x16_t afterWord = vextq_u8(prevWord, word, 15);
    prevWord = word;
    uint8x16_t out = vbslq_u8(vandq_u8(letter, vdupq_n_u8(0x20)), afterWord, v);
    changes = vorrq_u8(changes, veorq_u8(out, v));
    return out;
}

MixedcaseEnd MixCase(uint8_t* p, size_t n, uint8_t start) {
    if (n == 0) return {start, false};
    const uint8x16_t startWord = vdupq_n_u8(start ? 0 : 0xFF);
    uint8x16_t prevWord = startWord;
    uint8x16_t changes = vdupq_n_u8(0);
    if (n < Width) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p, n);
        vst1q_u8(tail, MixBlock(vld1q_u8(tail), prevWord, changes));
        std::memcpy(p, tail, n);
        return {static_cast<uint8_t>(IsWordByte(p[n - 1]) ? 0 : 1), AnySet(changes)};
    }
    uint8_t* const end = p + n;
    vst1q_u8(p, MixBlock(vld1q_u8(p), prevWord, changes));
    uint8_t* q = NextBoundary(p);
    if (q < end) prevWord = WordMaskOf(q[-1]);
    for (; q + 4 * Width <= end; q += 4 * Width) {
        uint8x16_t a = vld1q_u8(q), b = vld1q_u8(q + Width);
        uint8x16_t c = vld1q_u8(q + 2 * Width), d = vld1q_u8(q + 3 * Width);
        uint8x16_t ca = vdupq_n_u8(0), cc = vdupq_n_u8(0);
        vst1q_u8(q, MixBlock(a, prevWord, ca));
        vst1q_u8(q + Width, MixBlock(b, prevWord, ca));
        vst1q_u8(q + 2 * Width, MixBlock(c, prevWord, cc));
        vst1q_u8(q + 3 * Width, MixBlock(d, prevWord, cc));
        changes = vorrq_u8(changes, vorrq_u8(ca, cc));
    }
    for (; q + Width <= end; q += Width) vst1q_u8(q, MixBlock(vld1q_u8(q), prevWord, changes));
    if (q < end) {
        uint8_t* last = end - Width;
        prevWord = last == p ? startWord : WordMaskOf(last[-1]);
        vst1q_u8(last, MixBlock(vld1q_u8(last), prevWord, changes));
    }
    return {static_cast<uint8_t>(IsWordByte(end[-1]) ? 0 : 1), AnySet(changes)};
}

bool NeonUpcase(ConvBuffer& b) { return FlipCase<'a'>(UpDownView(b), b.Length); }
bool NeonDowncase(ConvBuffer& b) { return FlipCase<'A'>(UpDownView(b), b.Length); }
MixedcaseEnd NeonMixedcase(ConvBuffer& b) { return MixCase(MixedView(b), b.Length, b.StartFlag); }

}  // namespace

const TransformSet NeonTransforms = {NeonUpcase, NeonDowncase, NeonMixedcase};

#endif
