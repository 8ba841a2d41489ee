// The byte forms of UTF-8 characters: which bytes start one, how long it
// is, and its code point read and written in place. Every path of the
// UTF-8 transforms decodes the same way, so each takes a byte for a
// character's start, or for no character, as the others do.
#pragma once

#include <cstdint>

constexpr bool IsContinuation(uint8_t c) { return (c & 0xC0) == 0x80; }

// The length of the character a byte starts: 0 for a byte that starts
// none (a continuation byte, C0, C1, F5 and up: overlong or too high).
constexpr int SequenceLength(uint8_t lead) {
    if (lead < 0xC2) return 0;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF5) return 4;
    return 0;
}

// The second bytes that make no overlong form, no surrogate and nothing
// above U+10FFFF.
constexpr bool SecondFits(uint8_t lead, uint8_t second) {
    uint8_t low = 0x80, high = 0xBF;
    if (lead == 0xE0) low = 0xA0;
    else if (lead == 0xED) high = 0x9F;
    else if (lead == 0xF0) low = 0x90;
    else if (lead == 0xF4) high = 0x8F;
    return second >= low && second <= high;
}

// How many of the n bytes at p, from a lead byte on, begin a character
// that is valid so far; the whole length when they hold all of one.
inline int ValidPrefix(const uint8_t* p, int n) {
    int length = SequenceLength(p[0]);
    if (length == 0) return 0;
    int limit = n < length ? n : length;
    if (limit < 2) return limit;
    if (!SecondFits(p[0], p[1])) return 1;
    int k = 2;
    while (k < limit && IsContinuation(p[k])) ++k;
    return k;
}

// The character at p, at most left bytes: its length, or 0 when the first
// byte starts no valid one (that byte then stands alone).
inline int DecodeAt(const uint8_t* p, int left, char32_t& c) {
    uint8_t lead = p[0];
    int length = SequenceLength(lead);
    if (length == 0 || length > left || !SecondFits(lead, p[1])) return 0;
    if (length == 2) {
        c = char32_t{lead & 0x1Fu} << 6 | (p[1] & 0x3Fu);
        return 2;
    }
    if (!IsContinuation(p[2])) return 0;
    if (length == 3) {
        c = char32_t{lead & 0x0Fu} << 12 | char32_t{p[1] & 0x3Fu} << 6 | (p[2] & 0x3Fu);
        return 3;
    }
    if (!IsContinuation(p[3])) return 0;
    c = char32_t{lead & 0x07u} << 18 | char32_t{p[1] & 0x3Fu} << 12 | char32_t{p[2] & 0x3Fu} << 6 | (p[3] & 0x3Fu);
    return 4;
}

// The tables map a character only to one of the same length.
constexpr void EncodeAt(uint8_t* p, int length, char32_t c) {
    if (length == 2) {
        p[0] = static_cast<uint8_t>(0xC0 | c >> 6);
    } else if (length == 3) {
        p[0] = static_cast<uint8_t>(0xE0 | c >> 12);
        p[1] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
    } else {
        p[0] = static_cast<uint8_t>(0xF0 | c >> 18);
        p[1] = static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F));
        p[2] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
    }
    p[length - 1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
}

// Any code point at p, in as many bytes as it takes: their count.
constexpr int EncodeInto(uint8_t* p, char32_t c) {
    if (c < 0x80) {
        p[0] = static_cast<uint8_t>(c);
        return 1;
    }
    int length = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    EncodeAt(p, length, c);
    return length;
}
