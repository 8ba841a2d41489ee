// The case transforms for UTF-8 text, over the chunk buffer: a character
// changes to its simple upper, lower or title case only where that case is
// exactly as long in UTF-8, so the text keeps its length. Bytes that are
// not UTF-8 pass as they are and count as no letter.
#pragma once

#include "transforms/ConvBuffer.h"

#include <cstdint>

// The most bytes held back from one chunk for the next.
constexpr int Utf8HeldMax = 32;

// The bytes held back, as read, until the next chunk (or the input's end)
// tells how they convert: the start of a character that the chunk's end
// cut off, and before it, where Sigma is set, a capital sigma and the
// case-ignorable characters after it, whose form (final or not) waits for
// what follows them.
struct Utf8Carry {
    uint8_t Bytes[Utf8HeldMax];
    uint8_t Count;
    uint8_t Whole;     // the bytes of whole characters at the start: with Sigma, from the sigma on
    bool Sigma;
    bool CasedBefore;  // the text before Bytes ends in a cased character (case-ignorable ones after it)
};

// What a converted chunk gives to write, in this order: the bytes held
// back from the chunk before (Head, converted), then the first Body bytes
// of the chunk's own view; the rest is held back.
struct Utf8Ready {
    uint8_t Head[Utf8HeldMax];
    int HeadCount;
    int Body;
};

// Converts the b.Length bytes of the mode's view of b (Mixedcase's: Data;
// the others': from StartFlag on, as the ASCII transforms take them) in
// mode 'U', 'D' or 'M'. wordStart is the Mixedcase word state (1 outside a
// word), carried on out like MixedcaseChunk's. With ends, the input ends
// after this chunk: nothing is held back. In Downcase and Mixedcase a
// capital sigma that lowers takes the final form ς where Unicode's
// Final_Sigma holds: a cased character before it and none after it, with
// only case-ignorable characters between.
Utf8Ready Utf8CaseChunk(ConvBuffer& b, char mode, uint8_t& wordStart, Utf8Carry& carry, bool ends);

// One character's new code point, by the tables: in Mixedcase, inWord
// says whether the character before it belongs to a word, and comes back
// saying whether this one does.
char32_t Utf8MapCase(char32_t c, char mode, bool& inWord);

// The ways through a chunk, reachable one by one so that tests and
// benchmarks can hold each against the others: Portable runs everywhere,
// Avx512 converts 64 bytes at a time on processors with AVX-512 VBMI,
// Avx2 the same in two registers on processors with AVX2.
enum class Utf8Path : uint8_t { Portable, Avx512, Avx2 };
constexpr Utf8Path AllUtf8Paths[] = {Utf8Path::Portable, Utf8Path::Avx512, Utf8Path::Avx2};
bool Utf8PathRuns(Utf8Path path);
// The path that Utf8CaseChunk takes on this processor.
Utf8Path ChosenUtf8Path();
const char* Utf8PathName(Utf8Path path);
Utf8Ready Utf8CaseChunkOn(Utf8Path path, ConvBuffer& b, char mode, uint8_t& wordStart, Utf8Carry& carry, bool ends);
