// The mouse in text-cell terms, over the driver's register-block call.
#pragma once

#include "platform/terminal/MouseDriver.h"

#include <cstdint>

extern MouseCallBlock MouseBlock;

int16_t MouseReset();
void MouseShow();
void MouseHide();
uint16_t MouseState(int16_t& column, int16_t& row);
void MouseMoveTo(int16_t column, int16_t row);
void MouseLimits(int16_t left, int16_t top, int16_t right, int16_t bottom);
void MouseRatio(int16_t horizontal, int16_t vertical);
// The terminal stops reporting clicks until the next reset.
void MouseDisable();
