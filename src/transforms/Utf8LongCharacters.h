// Upcase and Downcase of one character of three or four bytes through the
// case tables, where the faster ways through a chunk leave it.
#pragma once

#include "transforms/Utf8CaseTables.h"
#include "transforms/Utf8Sequences.h"

#include <cstdint>

// The character at j, or a byte from E0 up that starts none (left as it
// is), in Upcase (up) or Downcase.
inline void ConvertLongCharacter(uint8_t* p, int j, int end, bool up) {
    char32_t c = 0;
    int length = DecodeAt(p + j, end - j, c);
    if (length == 0) return;
    const Utf8CaseEntry& e = Utf8CaseOf(c);
    int32_t delta = up ? e.Upper : e.Lower;
    if (delta != 0) EncodeAt(p + j, length, static_cast<char32_t>(static_cast<int32_t>(c) + delta));
}

// Whether the long character at j (from a byte from E0 up) is a valid one
// of three bytes, all before end: looked up by ConvertThreeBytes, without
// the calls of the long way.
inline bool IsThreeBytesAt(const uint8_t* p, int j, int end) {
    return p[j] < 0xF0 && j + 2 < end && SecondFits(p[j], p[j + 1]) && IsContinuation(p[j + 2]);
}

// The valid character of three bytes at, in Upcase (up) or Downcase.
inline void ConvertThreeBytes(uint8_t* at, bool up) {
    char32_t c = char32_t{at[0] & 0x0Fu} << 12 | char32_t{at[1] & 0x3Fu} << 6 | (at[2] & 0x3Fu);
    const Utf8CaseEntry& e = Utf8CaseOf(c);
    int32_t delta = up ? e.Upper : e.Lower;
    if (delta != 0) EncodeAt(at, 3, static_cast<char32_t>(static_cast<int32_t>(c) + delta));
}
