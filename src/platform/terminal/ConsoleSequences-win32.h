// The few escape sequences the renderer and the meter send, carried out
// on a Windows console through its own calls, so the screen lands in the
// console's cells exactly (the console's own escape-sequence mode keeps
// no count of the cursor that holds on every host).
#pragma once

#include <windows.h>

#include <cstddef>

// The console's colours and cursor as the program found them: "ESC [ 0 m"
// goes back to them.
void SequencesStart(HANDLE console);
// Writes text to the console, carrying out the sequences in it: the
// cursor's placement (CSI row;col H), the colours (CSI ... m), the clears
// (CSI 2J, CSI K, CSI 2K), the erase of cells from the cursor on (CSI n X)
// and the cursor's showing (CSI ?25 h/l); any other
// sequence is dropped. Text after a placement goes into the cells from
// there on and never scrolls, gathered in a frame (ConsoleFrame.h) and
// written in one call, the cursor and its showing set after it where they
// changed; text before one flows as any console text.
// 0, or the host's error of the write that failed.
DWORD WriteWithSequences(HANDLE console, const char* data, size_t length);
// The console changed its cells and its cursor itself (a line it echoed):
// the next write takes nothing of them as known.
void SequencesForget();
