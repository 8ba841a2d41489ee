// The text screen: 80 x 25 cells of a character and its colours, and the
// cursor. Plain data: the console writes it, the renderer shows it.
#pragma once

#include <cstdint>

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;

// Cell flags beside the PC attribute byte.
constexpr uint8_t CellDefaultColours = 1;  // written before any colour was set
constexpr uint8_t CellUntouched = 2;       // never written: the terminal's own
constexpr uint8_t CellHighlighted = 4;     // under the grid's highlight
constexpr uint8_t CellWideRight = 8;       // the right half of the wide character before it

// The marks a cell keeps after its character; more are dropped.
constexpr int CellMarksMax = 2;

// A character takes the cells of its width (TextGlyphs.h): a wide one
// this cell and the next, marked CellWideRight; a mark, none, kept with
// the character before it.
struct ScreenCell {
    char32_t Char;      // the character, or 0 in a wide one's right half
    uint8_t Attribute;  // bits 0-3 foreground, 4-6 background, 7 blink
    uint8_t Flags;
    char32_t Marks[CellMarksMax];  // the combining marks that join it, 0 after the last
};

struct Screen {
    ScreenCell Cells[ScreenRows][ScreenColumns];  // row after row
    int CursorColumn;                             // 1-based
    int CursorRow;                                // 1-based
};
