// The arm64 path: every arm64 processor has NEON. Same shape as the SSE2
// path; NEON compares unsigned bytes directly and has a byte-wise select.
#if defined(__aarch64__)

#include "convert/CaseTransformsPaths.h"

#include <arm_neon.h>

#include <cstring>

namespace {

constexpr size_t Width = 16;

template <uint8_t Lo>
inline uint8x16_t InLetterRange(uint8x16_t v) {
    // Subtraction wraps modulo 256, so one unsigned compare tests both ends of the range: with Lo
    // 'a', 'z' gives 25 and passes, while 'A' gives 224 and fails.
    return vcltq_u8(vsubq_u8(v, vdupq_n_u8(Lo)), vdupq_n_u8(26));
}

template <uint8_t Lo>
inline uint8x16_t FlipRange(uint8x16_t v) {
    return veorq_u8(v, vandq_u8(InLetterRange<Lo>(v), vdupq_n_u8(0x20)));
}

template <uint8_t Lo>
void FlipCase(uint8_t* p, size_t n) {
    size_t i = 0;
    for (; i + 4 * Width <= n; i += 4 * Width) {
        uint8x16_t a = vld1q_u8(p + i), b = vld1q_u8(p + i + Width);
        uint8x16_t c = vld1q_u8(p + i + 2 * Width), d = vld1q_u8(p + i + 3 * Width);
        vst1q_u8(p + i, FlipRange<Lo>(a));
        vst1q_u8(p + i + Width, FlipRange<Lo>(b));
        vst1q_u8(p + i + 2 * Width, FlipRange<Lo>(c));
        vst1q_u8(p + i + 3 * Width, FlipRange<Lo>(d));
    }
    for (; i + Width <= n; i += Width) vst1q_u8(p + i, FlipRange<Lo>(vld1q_u8(p + i)));
    // The last 1 to 15 bytes go through a zeroed block, so nothing past n is loaded or stored; a
    // zero byte is no letter, and the padding is not copied back.
    if (i < n) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p + i, n - i);
        vst1q_u8(tail, FlipRange<Lo>(vld1q_u8(tail)));
        std::memcpy(p + i, tail, n - i);
    }
}

// One block of Mixedcase: bit 5 of each letter is taken from the word mask
// of the byte before it (set: lower case, clear: upper case).
inline uint8x16_t MixBlock(uint8x16_t v, uint8x16_t& prevWord) {
    // Setting bit 5 folds upper case onto lower for this test alone; '@' becomes 0x60 and '['
    // becomes 0x7B, both just outside the range.
    uint8x16_t letter = InLetterRange<'a'>(vorrq_u8(v, vdupq_n_u8(0x20)));
    uint8x16_t word = vorrq_u8(letter, vceqq_u8(v, vdupq_n_u8('\'')));
    // Lane 0 takes the last lane of prevWord, lanes 1 to 15 take lanes 0 to 14 of word, so
    // prevWord may be overwritten only after this.
    uint8x16_t afterWord = vextq_u8(prevWord, word, 15);
    prevWord = word;
    return vbslq_u8(vandq_u8(letter, vdupq_n_u8(0x20)), afterWord, v);
}

uint8_t MixCase(uint8_t* p, size_t n, uint8_t start) {
    if (n == 0) return start;
    // A nonzero start acts as a separator before the text. Blocks must then run in address order,
    // as each leaves its mask for the next.
    uint8x16_t prevWord = vdupq_n_u8(start ? 0 : 0xFF);
    size_t i = 0;
    for (; i + 4 * Width <= n; i += 4 * Width) {
        uint8x16_t a = vld1q_u8(p + i), b = vld1q_u8(p + i + Width);
        uint8x16_t c = vld1q_u8(p + i + 2 * Width), d = vld1q_u8(p + i + 3 * Width);
        vst1q_u8(p + i, MixBlock(a, prevWord));
        vst1q_u8(p + i + Width, MixBlock(b, prevWord));
        vst1q_u8(p + i + 2 * Width, MixBlock(c, prevWord));
        vst1q_u8(p + i + 3 * Width, MixBlock(d, prevWord));
    }
    for (; i + Width <= n; i += Width) vst1q_u8(p + i, MixBlock(vld1q_u8(p + i), prevWord));
    if (i < n) {
        alignas(Width) uint8_t tail[Width] = {};
        std::memcpy(tail, p + i, n - i);
        vst1q_u8(tail, MixBlock(vld1q_u8(tail), prevWord));
        std::memcpy(p + i, tail, n - i);
    }
    // After a padded tail the last lane of prevWord describes padding, so the state is taken from
    // the last real byte instead.
    return IsWordByte(p[n - 1]) ? 0 : 1;
}

void NeonUpcase(ConvBuffer& b) { FlipCase<'a'>(UpDownBytes(b), b.Length); }
void NeonDowncase(ConvBuffer& b) { FlipCase<'A'>(UpDownBytes(b), b.Length); }
uint8_t NeonMixedcase(ConvBuffer& b) { return MixCase(MixedBytes(b), b.Length, b.StartFlag); }

}  // namespace

const TransformSet NeonTransforms = {NeonUpcase, NeonDowncase, NeonMixedcase};

#endif
