// The one chunk buffer that every transform works in.
#pragma once

#include <cstddef>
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

// Each view is reached from the record's own bytes, not from a member's
// address, so a pointer that runs from StartFlag on into Data never leaves
// the object it was taken from.
inline uint8_t* UpDownView(ConvBuffer& b) {
    return reinterpret_cast<uint8_t*>(&b) + offsetof(ConvBuffer, StartFlag);
}
inline uint8_t* MixedView(ConvBuffer& b) {
    return reinterpret_cast<uint8_t*>(&b) + offsetof(ConvBuffer, Data);
}
inline const uint8_t* UpDownView(const ConvBuffer& b) {
    return reinterpret_cast<const uint8_t*>(&b) + offsetof(ConvBuffer, StartFlag);
}
inline const uint8_t* MixedView(const ConvBuffer& b) {
    return reinterpret_cast<const uint8_t*>(&b) + offsetof(ConvBuffer, Data);
}
