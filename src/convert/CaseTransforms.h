// The chunk buffer and the three case transforms.
#pragma once

#include <cstdint>

constexpr int ChunkSize = 32767;

// Two views of one record: Mixedcase reads into Data; Upcase and Downcase
// read from the StartFlag byte on, so the chunk runs on into Data.
struct ConvBuffer {
    uint16_t Length;
    uint8_t StartFlag;
    uint8_t Data[ChunkSize];
};
static_assert(sizeof(ConvBuffer) == 2 + 1 + ChunkSize + 1 || sizeof(ConvBuffer) == 2 + 1 + ChunkSize,
              "the record holds its fields in order");

inline uint8_t* UpDownView(ConvBuffer& b) { return &b.StartFlag; }
inline uint8_t* MixedView(ConvBuffer& b) { return b.Data; }

void UpcaseChunk(ConvBuffer& b);
void DowncaseChunk(ConvBuffer& b);
// The word-start state after the last byte (0 or 1); StartFlag when Length is 0.
uint8_t MixedcaseChunk(ConvBuffer& b);
