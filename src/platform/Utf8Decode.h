// One character of UTF-8, as the lines and the screen take names apart.
#pragma once

#include <cstddef>
#include <cstdint>

// The character that starts at p (n bytes left, at least one): its length,
// 1 to 4, with its code point in c; 0 where no valid character starts
// there (a lone continuation byte, a cut sequence, an overlong form, a
// surrogate, anything above U+10FFFF).
inline int DecodeUtf8(const uint8_t* p, size_t n, char32_t& c) {
    uint8_t b = p[0];
    if (b < 0x80) {
        c = b;
        return 1;
    }
    int need;
    char32_t least;
    if (b >= 0xC2 && b <= 0xDF) { need = 1; c = b & 0x1Fu; least = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { need = 2; c = b & 0x0Fu; least = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { need = 3; c = b & 0x07u; least = 0x10000; }
    else return 0;
    if (n < static_cast<size_t>(need) + 1) return 0;
    for (int i = 1; i <= need; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[i] & 0x3Fu);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return need + 1;
}
