// The pass's block: the chunks that one read and one write carry, each in
// a ConvBuffer record of its own. The kernel copies a run of bytes that
// starts on a cache line about 1.4 times as fast as one a byte off it, so
// each record stands where its Upcase and Downcase view begins on a line.
#pragma once

#include "transforms/ConvBuffer.h"

// A whole number of pages, so that every read and write but a file's last
// leaves the page cache on a page's edge; the figures of 128 KiB to 1 MiB
// are in docs/performance.md.
constexpr int BlockSize = 128 * 1024;
constexpr int BlockChunks = (BlockSize + ChunkSize - 1) / ChunkSize;
static_assert(BlockSize % 4096 == 0, "a whole number of pages");

// The record of the block's chunk k (0 to BlockChunks - 1).
ConvBuffer& BlockRecord(int k);
