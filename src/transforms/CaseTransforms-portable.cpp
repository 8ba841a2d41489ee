// Plain C++ transforms for processors without a vector path. Upcase and
// Downcase are byte loops simple enough for the compiler to vectorize on its
// own. Mixedcase, where each byte looks at the one before, takes eight bytes
// at a time in one 64-bit word, the first byte in the low bits whatever the
// processor's byte order. Each test leaves its answer in bit 7 of every
// byte; only the low seven bits are fed to the additions, so no carry
// crosses into the next byte.
#include "transforms/CaseTransformsPaths.h"

#include <bit>
#include <cstring>

namespace {

constexpr size_t Width = 8;
constexpr uint64_t Ones = 0x0101010101010101ull;
constexpr uint64_t High = 0x8080808080808080ull;
constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;

// On a little-endian processor the word is the bytes as they lie; elsewhere
// it is built byte by byte, which the compiler turns into a load and a swap.
inline uint64_t Gather(const uint8_t* p) {
    uint64_t w = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&w, p, Width);
    } else {
        for (size_t i = 0; i < Width; ++i) w |= uint64_t{p[i]} << (8 * i);
    }
    return w;
}

inline void Scatter(uint8_t* p, uint64_t w) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &w, Width);
    } else {
        for (size_t i = 0; i < Width; ++i) p[i] = static_cast<uint8_t>(w >> (8 * i));
    }
}

// Bit 7 set in the bytes holding Lo .. Lo+25.
template <uint8_t Lo>
inline uint64_t InLetterRange(uint64_t w) {
    uint64_t low = w & Low7;
    uint64_t atLeastLo = low + (0x80 - Lo) * Ones;
    uint64_t aboveHi = low + (0x80 - Lo - 26) * Ones;
    return atLeastLo & ~aboveHi & ~w & High;
}

// Upper and lower case differ only in bit 5.
template <uint8_t Lo>
void FlipCase(uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = p[i];
        p[i] = static_cast<uint8_t>(c ^ (static_cast<uint8_t>(c - Lo) < 26 ? 0x20 : 0));
    }
}

// Whether FlipCase would change a byte: eight bytes at a time, the last
// few through a zeroed word; it stops at the first word that would.
template <uint8_t Lo>
bool FlipChanges(const uint8_t* p, size_t n) {
    size_t i = 0;
    for (; i + Width <= n; i += Width)
        if (InLetterRange<Lo>(Gather(p + i)) != 0) return true;
    if (i == n) return false;
    uint8_t tail[Width] = {};
    std::memcpy(tail, p + i, n - i);
    return InLetterRange<Lo>(Gather(tail)) != 0;
}

// Bit 7 set in the bytes that belong to a word; byte 0 comes first.
inline uint64_t WordBytes(uint64_t w, uint64_t letter) {
    uint64_t apostrophe = ~(((w & Low7) ^ ('\'' * Ones)) + Low7) & ~w & High;
    return letter | apostrophe;
}

// A letter after a word byte gets bit 5 set (lower case), any other letter
// gets it cleared (upper case). prevWord carries bit 7 of the last byte.
inline uint64_t MixWord(uint64_t w, uint64_t& prevWord) {
    uint64_t letter = InLetterRange<'a'>(w | 0x20 * Ones);
    uint64_t word = WordBytes(w, letter);
    uint64_t afterWord = (word << 8) | (prevWord >> 56);
    prevWord = word;
    uint64_t bit = letter >> 2;
    return (w & ~bit) | ((afterWord >> 2) & bit);
}

uint8_t MixCase(uint8_t* p, size_t n, uint8_t start) {
    if (n == 0) return start;
    uint64_t prevWord = start ? 0 : High;
    size_t i = 0;
    for (; i + Width <= n; i += Width) Scatter(p + i, MixWord(Gather(p + i), prevWord));
    if (i < n) {
        uint8_t tail[Width] = {};
        std::memcpy(tail, p + i, n - i);
        Scatter(tail, MixWord(Gather(tail), prevWord));
        std::memcpy(p + i, tail, n - i);
    }
    return IsWordByte(p[n - 1]) ? 0 : 1;
}

// Whether MixCase would change a byte: each word converted and held
// against itself, nothing stored.
bool MixChanges(const uint8_t* p, size_t n, uint8_t start) {
    uint64_t prevWord = start ? 0 : High;
    size_t i = 0;
    for (; i + Width <= n; i += Width) {
        uint64_t w = Gather(p + i);
        if (MixWord(w, prevWord) != w) return true;
    }
    if (i == n) return false;
    uint8_t tail[Width] = {};
    std::memcpy(tail, p + i, n - i);
    uint64_t w = Gather(tail);
    return MixWord(w, prevWord) != w;
}

void PortableUpcase(ConvBuffer& b) { FlipCase<'a'>(UpDownView(b), b.Length); }
void PortableDowncase(ConvBuffer& b) { FlipCase<'A'>(UpDownView(b), b.Length); }
uint8_t PortableMixedcase(ConvBuffer& b) { return MixCase(MixedView(b), b.Length, b.StartFlag); }
bool PortableUpcaseChanges(const ConvBuffer& b) { return FlipChanges<'a'>(UpDownView(b), b.Length); }
bool PortableDowncaseChanges(const ConvBuffer& b) { return FlipChanges<'A'>(UpDownView(b), b.Length); }
bool PortableMixedcaseChanges(const ConvBuffer& b) { return MixChanges(MixedView(b), b.Length, b.StartFlag); }

}  // namespace

const TransformSet PortableTransforms = {PortableUpcase,        PortableDowncase,        PortableMixedcase,
                                         PortableUpcaseChanges, PortableDowncaseChanges, PortableMixedcaseChanges};
