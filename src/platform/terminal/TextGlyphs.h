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
// The cells a glyph takes on a terminal, as Unicode's East Asian widths
// give them: 2 for a wide or fullwidth one (emoji of wide presentation
// too), 0 for a mark or a format character, which joins the glyph before
// it, 1 for every other.
int GlyphWidth(char32_t glyph);
// The cells text takes, its bytes shown as DecodeGlyph shows them.
size_t TextWidth(std::string_view text);
// The length in bytes of the longest start of text that fits in width
// cells, with the marks that join its last glyph: no glyph is cut.
size_t FittingStart(std::string_view text, size_t width);
// Where the longest end of text that fits in width cells begins: at a
// glyph that takes cells, never at a mark cut from its own.
size_t FittingEnd(std::string_view text, size_t width);
