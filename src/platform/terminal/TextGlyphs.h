// Text is UTF-8 on this host. Bytes that a terminal would act on (control
// characters, invalid sequences, C1 controls) become visible glyphs, so no
// written text can move the cursor or change the terminal's modes.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes the character at p (n bytes available, n >= 1) into a glyph that
// is safe to show; returns the bytes taken (1 to 4).
int DecodeGlyph(const uint8_t* p, size_t n, char32_t& glyph);
// Encodes c as UTF-8 into out (room for 4); returns the byte count.
int EncodeUtf8(char32_t c, char* out);
