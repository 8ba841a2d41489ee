// The text console: an 80 x 25 screen of cells in memory, shown on the
// terminal (or written as plain lines when standard output is not one).
//
// The in-memory screen is the truth. Terminal output is refreshed from it
// before every wait for input and at the program's end, sending only the
// cells that changed. Every output takes a progress meter away first.
#pragma once

#include "platform/terminal/ConsoleKind.h"
#include "platform/terminal/Screen.h"

#include <cstdint>
#include <string_view>

// The console's screen memory; the grid cursor flips attributes in it
// through ToggleCellHighlight.
const Screen& ConsoleScreen();
extern uint8_t TextAttribute;
extern int PendingIoError;

// Starts the console over the process's standard input and output.
void ConsoleStart();
// Starts the console with no terminal at all: tests read ConsoleScreen().
void ConsoleStartInMemory();
// What the console was started as.
const ConsoleSetup& ConsoleInUse();

void SetTextColor(int colour);
void SetTextBackground(int colour);
void ClearScreen();
void GotoCell(int column, int row);   // 1-based; off-screen is ignored
int CursorColumn();                   // 1-based
int CursorRow();                      // 1-based
void WriteText(std::string_view text);
void WriteNumber(long long value);
void WriteChar(char c);
void EndLine();

// The grid's highlight on one cell (0-based), put on or taken off: the
// attribute XORed with mask, and the cell marked as highlighted so that a
// screen without colours shows it too. Off-screen is ignored.
void ToggleCellHighlight(int column, int row, uint8_t mask);

// Ends the program with the runtime error report when an error is pending.
// The location is the caller's, so the report names the failing statement.
void CheckIo();

// Sends what changed on the in-memory screen to the terminal.
void ConsoleRefresh();

// A pass may show its progress meter (ProgressMeter.h): standard output is
// a terminal that draws the screen, and before the screen is taken over
// the cursor stands at the start of a line. Asked once per pass.
bool MeterAllowed();

// Shows the runtime error report and ends with the error's code. location:
// an offset in the program's file, shown as its two 16-bit halves.
[[noreturn]] void RuntimeErrorExit(int code, uint32_t location);

// The Ctrl-Break end: "^C", exit 255, with the terminal restored and any
// registered scratch or new output removed.
[[noreturn]] void BreakExit();

// Restores the terminal and ends the process with code.
[[noreturn]] void ConsoleExit(int code);
