// Key codes as the picker folds them: a character's own code, or 80h plus
// the scan code of a cursor or page key.
#pragma once

#include <cstdint>

constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyEsc = 27;
constexpr uint8_t KeyUp = 200;
constexpr uint8_t KeyPgUp = 201;
constexpr uint8_t KeyLeft = 203;
constexpr uint8_t KeyRight = 205;
constexpr uint8_t KeyDown = 208;
constexpr uint8_t KeyPgDn = 209;
