// The case transforms for UTF-8 text, over the chunk buffer: a character
// changes to its simple upper, lower or title case only where that case is
// exactly as long in UTF-8, so the text keeps its length. Bytes that are
// not UTF-8 pass as they are and count as no letter.
#pragma once

#include "convert/ConvBuffer.h"

#include <cstdint>

// The start of a character that the chunk's end cut off, held back until
// the next chunk brings the rest of it (or the input ends).
struct Utf8Carry {
    uint8_t Bytes[3];
    uint8_t Count;
};

// What a converted chunk gives to write, in this order: the character held
// back from the chunk before (Head, converted once it was whole), then the
// first Body bytes of the chunk's own view; the rest is held back.
struct Utf8Ready {
    uint8_t Head[3];
    int HeadCount;
    int Body;
};

// Converts the b.Length bytes of the mode's view of b (Mixedcase's: Data;
// the others': from StartFlag on, as the ASCII transforms take them) in
// mode 'U', 'D' or 'M'. wordStart is the Mixedcase word state (1 outside a
// word), carried on out like MixedcaseChunk's. With ends, the input ends
// after this chunk: nothing is held back.
Utf8Ready Utf8CaseChunk(ConvBuffer& b, char mode, uint8_t& wordStart, Utf8Carry& carry, bool ends);

// One character's new code point, by the tables: in Mixedcase, inWord
// says whether the character before it belongs to a word, and comes back
// saying whether this one does.
char32_t Utf8MapCase(char32_t c, char mode, bool& inWord);

// The ways through a chunk, reachable one by one so that tests and
// benchmarks can hold each against the others: Portable runs everywhere,
// Avx512 converts 64 bytes at a time on processors with AVX-512 VBMI.
enum class Utf8Path : uint8_t { Portable, Avx512 };
constexpr Utf8Path AllUtf8Paths[] = {Utf8Path::Portable, Utf8Path::Avx512};
bool Utf8PathRuns(Utf8Path path);
// The path that Utf8CaseChunk takes on this processor.
Utf8Path ChosenUtf8Path();
Utf8Ready Utf8CaseChunkOn(Utf8Path path, ConvBuffer& b, char mode, uint8_t& wordStart, Utf8Carry& carry, bool ends);
