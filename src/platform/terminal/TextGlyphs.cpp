#include "platform/terminal/TextGlyphs.h"

#include "platform/Utf8Decode.h"

namespace {

constexpr char32_t Replacement = 0xFFFD;

char32_t SafeGlyph(char32_t c) {
    if (c < 0x20) return 0x2400 + c;  // the control pictures
    if (c == 0x7F) return 0x2421;
    if (c >= 0x80 && c < 0xA0) return Replacement;                // C1 controls
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return Replacement;  // bidi overrides
    if (c == 0x200E || c == 0x200F || c == 0x061C) return Replacement;  // and marks, which reorder too
    return c;
}

}  // namespace

int DecodeGlyph(const uint8_t* p, size_t n, char32_t& glyph) {
    char32_t c;
    int length = DecodeUtf8(p, n, c);
    if (length == 0) {
        glyph = Replacement;
        return 1;
    }
    glyph = SafeGlyph(c);
    return length;
}

int EncodeUtf8(char32_t c, char* out) {
    if (c < 0x80) { out[0] = static_cast<char>(c); return 1; }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

size_t GlyphCount(std::string_view text) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t count = 0;
    for (size_t at = 0; at < text.size(); ++count) {
        char32_t glyph;
        at += static_cast<size_t>(DecodeGlyph(p + at, text.size() - at, glyph));
    }
    return count;
}

size_t GlyphOffset(std::string_view text, size_t n) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t at = 0;
    for (size_t i = 0; i < n && at < text.size(); ++i) {
        char32_t glyph;
        at += static_cast<size_t>(DecodeGlyph(p + at, text.size() - at, glyph));
    }
    return at;
}
