/*
 * Moves a highlight over the grid by flipping colours in place. XOR with the same mask twice
 * restores a cell, so GridSelect flips the old cell back before moving and then flips the new one.
 * Its keys come from ReadRawKey as single bytes.
 */
#include "picker/GridCursor.h"

#include "picker/KeyCodes.h"
#include "platform/terminal/Console.h"
#include "platform/terminal/Keyboard.h"

void ToggleHighlight(int column, int row, uint8_t mask) {
    for (int k = 0; k < CellWidth; ++k) ToggleCellHighlight(column + k, row, mask);
    // The next refresh compares every cell, so the terminal shows the change.
}

uint8_t ReadRawKey() {
    Keystroke key = ReadKeystroke();
    // Scan code 72 gives 0x80 | 72 = 200, KeyUp; 0xE0 with scan code 0 stays a character.
    if (key.CharCode == 0 || (key.CharCode == 0xE0 && key.ScanCode != 0))
        return static_cast<uint8_t>(0x80 | key.ScanCode);
    return key.CharCode;
}

void GridSelect(int16_t& column, int16_t& row, int16_t entries) {
    // The arrow key that started the grid is dropped, so it does not move.
    while (KeyWaiting()) ReadRawKey();
    column = 0;
    row = 1;
    ToggleHighlight(column, row, HighlightMask);
    // Rounds up: 5 entries give 2 rows; 0 still give 1, so the remainders below never divide by
    // zero.
    int rows = (entries - 1) / GridColumns + 1;
    for (;;) {
        uint8_t code = ReadRawKey();
        ToggleHighlight(column, row, HighlightMask);
        switch (code) {
            // With 15 rows, up from row 1 gives (1 + 15 - 2) % 15 + 1 = 15.
            case KeyUp: row = static_cast<int16_t>((row + rows - 2) % rows + 1); break;
            case KeyDown: row = static_cast<int16_t>(row % rows + 1); break;
            case KeyRight: column = static_cast<int16_t>((column + CellWidth) % ScreenColumns); break;
            case KeyLeft: column = static_cast<int16_t>((column + ScreenColumns - CellWidth) % ScreenColumns); break;
            case KeyEsc:
                ToggleHighlight(column, row, HighlightMask);
                row = GridCancelled;
                return;
            default: break;
        }
        ToggleHighlight(column, row, HighlightMask);
        if (code == KeyEnter) {
            ToggleHighlight(column, row, HighlightMask);
            return;
        }
    }
}
