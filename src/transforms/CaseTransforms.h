// The three case transforms, over the chunk buffer. Each says whether it
// changed a byte, so that a pass which leaves an unchanged file alone
// needs no copy of the chunk to compare it with.
#pragma once

#include "transforms/ConvBuffer.h"

#include <cstdint>

// True when a byte changed.
bool UpcaseChunk(ConvBuffer& b);
bool DowncaseChunk(ConvBuffer& b);

struct MixedcaseEnd {
    uint8_t WordStart;  // the word-start state after the last byte (0 or 1); StartFlag when Length is 0
    bool Changed;       // a byte changed
};
MixedcaseEnd MixedcaseChunk(ConvBuffer& b);
