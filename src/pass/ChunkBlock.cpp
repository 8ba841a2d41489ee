#include "pass/ChunkBlock.h"

#include <cstddef>

namespace {

constexpr size_t Line = 64;

// One chunk's record, its Upcase and Downcase view at the slot's second line.
struct alignas(Line) ChunkSlot {
    unsigned char Lead[Line - offsetof(ConvBuffer, StartFlag)];
    ConvBuffer Record;
};
static_assert(offsetof(ChunkSlot, Record) + offsetof(ConvBuffer, StartFlag) == Line);

alignas(4096) ChunkSlot Slots[BlockChunks];

}  // namespace

ConvBuffer& BlockRecord(int k) { return Slots[k].Record; }
