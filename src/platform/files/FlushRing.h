// Many files' flushes handed to the kernel in one ring (Linux's io_uring):
// its own threads run them side by side, and a process that used it ends
// at once, where one that used an asynchronous I/O context waits at its
// end for the kernel to retire the context (a grace period of its own,
// tens of milliseconds on a busy machine). Made by the -posix side only.
#pragma once

// At most this many flushes are in the ring at once.
constexpr int FlushRingMax = 1025;

// Hands the flushes of count descriptors (at most FlushRingMax) to the
// kernel, in order: how many it took, the first ones; 0 where no ring can
// be had (an old kernel, or one or a sandbox that refuses it). One set at a
// time: the next waits for FlushRingWait.
int FlushRingSubmit(const int* descriptors, int count);
// Waits for the taken flushes: outcomes[i] is then 0 or the host's error
// of descriptors[i]'s flush.
void FlushRingWait(int* outcomes, int taken);
