// The wide vector paths of the UTF-8 transforms, for processors with
// AVX-512 and its byte shuffles (VBMI) and for those with AVX2, chosen at
// run time. Windows builds go without them: their compiler does not align
// the stack for registers of 32 and 64 bytes. A test build of the 64-byte
// path against a scalar model of its intrinsics (CC_AVX512_MODEL) runs on
// any processor.
#pragma once

#include <cstdint>

#if (defined(__x86_64__) && !defined(_WIN32)) || defined(CC_AVX512_MODEL)
#define CC_UTF8_AVX512 1

// Whether this processor and system run the functions below.
bool Avx512Utf8Runs();

// Upcase (mode 'U') or Downcase of [from, end), ASCII letters included, 64
// bytes at a time: where it stopped, with 65 bytes or fewer left before
// end. A character of two bytes that the last block began is finished,
// and the ASCII letters of the bytes left are converted too.
int Avx512Utf8UpDown(uint8_t* p, int from, int end, char mode);

// Mixedcase of [from, end), after the ASCII transform went over it, 64
// bytes at a time: where it stopped, at a character's start with 65 bytes
// or fewer left before end. inWord says whether the character before from
// belongs to a word, and comes back saying it of the one before the stop.
int Avx512Utf8Mixed(uint8_t* p, int from, int end, bool& inWord);

// Whether any byte of [from, end) is from 0x80 up.
bool Avx512AnyHigh(const uint8_t* p, int from, int end);
#endif

#if defined(__x86_64__) && !defined(_WIN32)
#define CC_UTF8_AVX2 1

// The same as the functions above, for processors with AVX2 (and BMI1):
// the same contracts, 64 bytes at a time in two registers.
bool Avx2Utf8Runs();
int Avx2Utf8UpDown(uint8_t* p, int from, int end, char mode);
int Avx2Utf8Mixed(uint8_t* p, int from, int end, bool& inWord);
bool Avx2AnyHigh(const uint8_t* p, int from, int end);
#endif
