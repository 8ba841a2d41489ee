// A Windows console's window as a frame of cells. The text the renderer
// and the meter place, with the few escape sequences they send, fills
// these cells, each character the cells its width gives it; the cells it
// changed are then written to the console in one call
// (ConsoleSequences-win32.cpp). Plain logic, so tests fill it without a
// console.
#pragma once

#include <cstddef>
#include <cstdint>

// A cell as the console holds it, in a CHAR_INFO's layout: one UTF-16 unit
// and the attribute word (the PC's colours in its low byte).
struct ConsoleCell {
    char16_t Char;
    uint16_t Attributes;
};

// The halves of a wide character, as the console marks them
// (COMMON_LVB_LEADING_BYTE, COMMON_LVB_TRAILING_BYTE). The console draws
// the leading half's character over both cells; the trailing half holds
// one that takes no cell (U+200B), since wine's console writes each cell's
// character to its terminal and counts a column for it.
constexpr uint16_t ConsoleLeadingHalf = 0x0100;
constexpr uint16_t ConsoleTrailingHalf = 0x0200;
constexpr char16_t TrailingHalfChar = 0x200B;

// The window's cells the frame keeps, from its top left; a larger window's
// cells beyond them are never drawn (a clear aside).
constexpr int FrameColumns = 256;
constexpr int FrameRows = 128;

// One control sequence: CSI, an optional private prefix (one of < = > ?),
// at most 8 parameters (-1 for one left out) and its final byte.
struct ControlSequence {
    char Prefix;
    int Parameters[8];
    int Count;
    char Final;  // 0: the text ended before it
};
// Reads the sequence whose "ESC [" is at p (n bytes left); the bytes it takes.
size_t ReadControlSequence(const uint8_t* p, size_t n, ControlSequence& s);

// The colours and the cursor's showing, as the sequences set them.
// PenStart: the console's colours as the program found them, which "ESC
// [ 0 m" goes back to.
void PenStart(uint16_t defaults);
// Carries out CSI ... m and CSI ? 25 h/l; false for any other sequence.
bool PenTakes(const ControlSequence& s);
uint16_t PenAttributes();
bool PenCursorShown();

// The window this write goes to: a window of another size or place
// (left, top in the screen buffer) than the last is one whose cells the
// frame does not know.
void FrameOpen(int columns, int rows, int left, int top);
// The console's cells changed behind the frame (text that flowed, a
// scroll): the next change reads them first.
void FrameForget();
// Fills the cells from the text at data, which starts at a cursor
// placement (CSI row;col H); the bytes taken. It stops short while the
// frame needs the console's cells (FrameNeedsCells) to change one: the
// caller reads them into FrameCells, calls FrameKnown and goes on.
size_t FrameApply(const char* data, size_t length);
bool FrameNeedsCells();
void FrameKnown();
// Row after row, FrameColumns cells each; the window's cells from the
// top left, FrameVisible of them.
ConsoleCell* FrameCells();
void FrameVisible(int& columns, int& rows);
// The cells changed since the last FrameWritten, from the window's top
// left, inclusive; false when none changed.
bool FrameChanged(int& left, int& top, int& right, int& bottom);
void FrameWritten();
// A clear of the whole window since the last FrameWritten (the cells
// beyond the frame's are the caller's to clear).
bool FrameCleared();
// The cursor after the text, in the window's cells (0-based, inside it).
void FrameCursor(int& column, int& row);
