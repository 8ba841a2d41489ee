#include "mouse/MouseServices.h"

MouseCallBlock MouseBlock;

namespace {

constexpr uint16_t PixelsPerCell = 8;

// The last pixel of the cell, in 16 bits: cell 0 gives 65535.
uint16_t PixelOf(int16_t cell) { return static_cast<uint16_t>(cell * PixelsPerCell - 1); }
int16_t CellOf(uint16_t pixel) { return static_cast<int16_t>(pixel / PixelsPerCell + 1); }

void Call(uint16_t function) {
    MouseBlock.AX = function;
    MouseDriverCall(MouseBlock);
}

void Call(uint16_t function, uint16_t cx, uint16_t dx) {
    MouseBlock.CX = cx;
    MouseBlock.DX = dx;
    Call(function);
}

}  // namespace

int16_t MouseReset() {
    Call(0);
    return static_cast<int16_t>(MouseBlock.AX);
}

void MouseShow() { Call(1); }

void MouseHide() { Call(2); }

uint16_t MouseState(int16_t& column, int16_t& row) {
    Call(3);
    column = CellOf(MouseBlock.CX);
    row = CellOf(MouseBlock.DX);
    return MouseBlock.BX;
}

void MouseMoveTo(int16_t column, int16_t row) { Call(4, PixelOf(column), PixelOf(row)); }

// The driver takes the horizontal range first, so left and right go
// together, then top and bottom.
void MouseLimits(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    Call(7, PixelOf(left), PixelOf(right));
    Call(8, PixelOf(top), PixelOf(bottom));
}

void MouseRatio(int16_t horizontal, int16_t vertical) {
    Call(15, static_cast<uint16_t>(horizontal), static_cast<uint16_t>(vertical));
}

void MouseDisable() { Call(0x1F); }
