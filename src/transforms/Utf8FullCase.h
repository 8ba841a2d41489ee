// The full case mappings of UTF-8 text (--full): a character may change to
// one of another length, or to more than one (ß to SS, ﬁ to Fi), so the
// text goes from the chunk as read into an output of its own. The Turkish
// and Azeri rules take the place of the others for i, I, İ and ı.
#pragma once

#include "transforms/Utf8Transforms.h"

#include <cstdint>

// The most bytes that n bytes read (after the bytes held back, which come
// in front of them) become: no character's mapping is more than three
// times as long as the character.
constexpr int Utf8FullRoom(int n) { return 3 * (n + Utf8HeldMax); }

// Converts the n bytes at in into out, which has Utf8FullRoom(n) bytes, in
// mode 'U', 'D' or 'M'; returns the count written. The bytes of in that
// wait for what follows (a character that the chunk's end cut, a capital
// sigma, a Turkic I) are the last held of them, at most Utf8HeldMax, to
// come again in front of the next chunk; with ends, none. wordStart and
// casedBefore are carried on as with Utf8CaseChunk.
int Utf8FullCaseChunk(const uint8_t* in, int n, uint8_t* out, char mode, bool turkic, uint8_t& wordStart,
                      bool& casedBefore, bool ends, int& held);

// A chunk of a pass by the full mappings: the chunk in b, as Utf8CaseChunk
// takes it (carry, wordStart and ends as there), converted into out, which
// has Utf8FullRoom(ChunkSize) bytes. read, of Utf8HeldMax + ChunkSize
// bytes, takes the text as read: the bytes held before the chunk, then its
// own. Without the Turkic rules the chunk goes the length-keeping way, and
// only the letters whose full case is their own are put in by hand.
struct Utf8FullReady {
    int Count;  // the bytes of out to write
    int Taken;  // the first bytes of read that they stand for
};
Utf8FullReady Utf8FullCaseOver(ConvBuffer& b, char mode, bool turkic, uint8_t& wordStart, Utf8Carry& carry, bool ends,
                               uint8_t* read, uint8_t* out);

// A chunk of a pass by the full mappings (with the Turkic rules, in
// Upcase only, where each i is one more such letter), converted in its own
// buffer: the length-keeping way (wordStart as Utf8CaseChunk takes it),
// then each letter whose full case is its own and as long put in its
// place. To write, in order: the first HeadKept bytes of Ready.Head, the
// first Kept of the chunk's view, then the first Count of out (which has
// Utf8FullRoom(ChunkSize) bytes): from the first letter whose full case
// is of another length on, the text is built there. False, with nothing
// done, where the chunk holds more such letters than one look notes, or
// with the Turkic rules in another mode (Utf8FullCaseOver then takes it).
struct Utf8FullInPlace {
    Utf8Ready Ready;
    int HeadKept;
    int Kept;
    int Count;
};
bool Utf8FullCaseInPlace(ConvBuffer& b, char mode, bool turkic, uint8_t& wordStart, Utf8Carry& carry, bool ends,
                         uint8_t* out, Utf8FullInPlace& done);
