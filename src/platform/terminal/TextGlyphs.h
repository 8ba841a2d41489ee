// Text is UTF-8 on this host. Bytes that a terminal would act on (control
// characters, invalid sequences, C1 controls) become visible glyphs, so no
// written text can move the cursor or change the terminal's modes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Decodes the character at p (n bytes available, n >= 1) into a glyph that
// is safe to show; returns the bytes taken (1 to 4).
int DecodeGlyph(const uint8_t* p, size_t n, char32_t& glyph);
// Encodes c as UTF-8 into out (room for 4); returns the byte count.
int EncodeUtf8(char32_t c, char* out);
// The glyphs that text shows as, one screen cell each.
size_t GlyphCount(std::string_view text);
// Where the n-th glyph of text begins, counted from 0 (the end of text
// when it has fewer).
size_t GlyphOffset(std::string_view text, size_t n);
