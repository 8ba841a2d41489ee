// The three case transforms, over the chunk buffer.
#pragma once

#include "transforms/ConvBuffer.h"

#include <cstdint>

void UpcaseChunk(ConvBuffer& b);
void DowncaseChunk(ConvBuffer& b);
// The word-start state after the last byte (0 or 1); StartFlag when Length is 0.
uint8_t MixedcaseChunk(ConvBuffer& b);

// Whether the transform would change a byte of b, which stays as it is:
// the pass that leaves an unchanged file alone asks before it converts,
// with no copy of the chunk to compare. Each stops at the first block that
// would change; Mixedcase's starts from StartFlag.
bool UpcaseChanges(const ConvBuffer& b);
bool DowncaseChanges(const ConvBuffer& b);
bool MixedcaseChanges(const ConvBuffer& b);

// A byte that belongs to a word; every other byte separates words.
constexpr bool IsWordByte(uint8_t c) {
    return static_cast<uint8_t>((c | 0x20) - 'a') < 26 || c == '\'';
}
