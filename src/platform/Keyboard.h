// Keyboard: PC keystrokes decoded from the terminal's input bytes.
#pragma once

#include "platform/ShortString.h"

#include <cstdint>

// A keystroke as the PC keyboard buffer holds it.
struct Keystroke {
    uint8_t CharCode;  // 0 for function keys, E0h for the separate cursor keys
    uint8_t ScanCode;
};

// True while a key (or an extended key's second half) waits.
bool KeyWaiting();
// Waits for a key; an extended key gives 0, then its scan code.
uint8_t ReadKey();
// Looks at the waiting keystroke without taking it; false when none waits.
bool PeekKeystroke(Keystroke& key);
// Waits for one keystroke and takes it whole, without echo.
Keystroke ReadKeystroke();
// Typed line with echo and editing, at most max bytes.
void ReadLine(TextString& line, int max);
// Waits n milliseconds.
void DelayMs(int ms);
