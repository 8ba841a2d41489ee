// A software mouse driver fed by the terminal's mouse reports, answering
// the driver interface's register-block call.
#pragma once

#include <cstdint>

struct MouseCallBlock {
    uint16_t AX, BX, CX, DX, BP, SI, DI, DS, ES, Flags;
};

// Functions 0 (reset: the terminal's click reports on), 1 (show), 2
// (hide), 3 (state), 4 (move), 7 and 8 (ranges), 15 (ratio, taken and kept
// by nothing: the pointer follows the terminal's cells), 31 (disable: the
// reports off until the next reset); any other function leaves the block
// as it was.
void MouseDriverCall(MouseCallBlock& block);

// A report from the terminal: the pointer's cell (0-based) and the buttons
// held (bit 0 left, 1 right, 2 middle). Called by the input decoder.
void MouseDriverReport(int column, int row, int buttons);
