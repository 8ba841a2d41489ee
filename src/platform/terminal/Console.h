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

// While the run holds an error not yet reported, text and line ends are
// dropped, and the keyboard's polls and line reads give nothing.
void HoldConsoleIo(bool held);
bool ConsoleIoHeld();

// Sends the text gathered and what changed on the in-memory screen to the
// terminal: once a frame, in as few writes as it takes.
void ConsoleRefresh();
// Sends the text gathered, no more.
void ConsoleFlush();

// A pass may show its progress meter (ProgressMeter.h): standard output is
// a terminal that draws the screen, and before the screen is taken over
// the cursor stands at the start of a line. Asked once per pass.
bool MeterAllowed();
