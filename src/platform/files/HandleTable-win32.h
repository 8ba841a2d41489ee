// The host's handles behind the handle layer's numbers: a handle number is
// its slot plus one; slots 0 to 2 are standard input, output and error.
#pragma once

#include <windows.h>

constexpr int HandleSlots = 128;

// The host handle of a handle number; INVALID_HANDLE_VALUE for none.
HANDLE HostHandleOf(int handle);
// Puts h in a free slot: its handle number, or 0 when the table is full.
int AdoptHostHandle(HANDLE h);
// Frees the slot (closing nothing).
void ReleaseHostHandle(int handle);
