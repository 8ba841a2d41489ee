// The three case transforms, over the chunk buffer.
#pragma once

#include "transforms/ConvBuffer.h"

#include <cstdint>

void UpcaseChunk(ConvBuffer& b);
void DowncaseChunk(ConvBuffer& b);
// The word-start state after the last byte (0 or 1); StartFlag when Length is 0.
uint8_t MixedcaseChunk(ConvBuffer& b);
