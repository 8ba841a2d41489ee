// The highlight that the arrow keys move over the cells of the picker's
// page, made by flipping the colours of a cell in the screen memory.
#pragma once

#include "platform/terminal/Console.h"

#include <cstdint>

// The page's grid: four cells of 20 columns across the 80-column screen.
constexpr int CellWidth = 20;
constexpr int GridColumns = ScreenColumns / CellWidth;

// The row that GridSelect gives back when the user pressed Esc.
constexpr int16_t GridCancelled = 30000;
// The picker's highlight: every colour swapped for its opposite.
constexpr uint8_t HighlightMask = 127;

// Moves the highlight from the page's first cell until Enter (column 0, 20,
// 40 or 60 and list row 1 to rows give the cell) or Esc (row GridCancelled).
// entries: the number of entries on the page.
void GridSelect(int16_t& column, int16_t& row, int16_t entries);
// XORs mask into the attributes of the 20 cells from (column, row), both
// counted from 0; the characters stay as they are.
void ToggleHighlight(int column, int row, uint8_t mask);
// Waits for one key, takes it without echo; an extended key gives 80h plus
// its scan code.
uint8_t ReadRawKey();
