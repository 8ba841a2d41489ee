#include "platform/terminal/TextGlyphs.h"

#include "platform/Utf8Decode.h"
#include "platform/terminal/CharacterWidths.h"

namespace {

constexpr char32_t Replacement = 0xFFFD;

char32_t SafeGlyph(char32_t c) {
    // A line feed, 0x0A, becomes 0x240A, its one-cell picture.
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
        // An undecodable byte counts as one, so loops that step by the returned length still
        // advance.
        glyph = Replacement;
        return 1;
    }
    glyph = SafeGlyph(c);
    return length;
}

int EncodeUtf8(char32_t c, char* out) {
    // Lead bits carry the length, later bytes six bits each: 0xE9 becomes C3 A9.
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

int GlyphWidth(char32_t glyph) {
    if (glyph < 0x300) return 1;
    // The ranges are sorted and apart: the last that starts at or before glyph.
    size_t low = 0, high = sizeof CharacterWidthRanges / sizeof CharacterWidthRanges[0];
    while (low < high) {
        size_t middle = (low + high) / 2;
        if (CharacterWidthRanges[middle].First <= glyph) low = middle + 1;
        else high = middle;
    }
    // low now counts the ranges starting at or before glyph; the one at low - 1 may still end
    // before it.
    if (low == 0) return 1;
    const CharacterWidthRange& range = CharacterWidthRanges[low - 1];
    return glyph <= range.Last ? range.Width : 1;
}

namespace {

// The glyph at offset at of text: its width, and its length in bytes.
int NextGlyph(std::string_view text, size_t at, size_t& length) {
    char32_t glyph;
    length = static_cast<size_t>(
        DecodeGlyph(reinterpret_cast<const uint8_t*>(text.data()) + at, text.size() - at, glyph));
    return GlyphWidth(glyph);
}

}  // namespace

size_t TextWidth(std::string_view text) {
    size_t width = 0;
    for (size_t at = 0, length = 0; at < text.size(); at += length) width += static_cast<size_t>(NextGlyph(text, at, length));
    return width;
}

size_t FittingStart(std::string_view text, size_t width) {
    size_t used = 0;
    size_t at = 0;
    for (size_t length = 0; at < text.size(); at += length) {
        size_t w = static_cast<size_t>(NextGlyph(text, at, length));
        // A mark has width 0 and passes even when the cells are full; a wide glyph with one cell
        // left stops the walk.
        if (used + w > width) break;
        used += w;
    }
    return at;
}

size_t FittingEnd(std::string_view text, size_t width) {
    size_t total = TextWidth(text);
    size_t used = 0;  // the cells before at
    for (size_t at = 0, length = 0; at < text.size(); at += length) {
        size_t w = static_cast<size_t>(NextGlyph(text, at, length));
        // For "abcde" and width 3, total is 5 and the test first holds at used 2, giving offset 2.
        // A leading mark is skipped, its glyph being cut off.
        if (w > 0 && total - used <= width) return at;
        used += w;
    }
    return text.size();
}
