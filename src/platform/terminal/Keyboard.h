// Keyboard: PC keystrokes decoded from the terminal's input bytes.
#pragma once

#include "platform/ShortString.h"

#include <cstdint>

// A keystroke as the PC keyboard buffer holds it.
struct Keystroke {
    uint8_t CharCode;  // 0 for function keys, E0h for the separate cursor keys
    uint8_t ScanCode;
};

// Every wait and poll refreshes the screen first. A Ctrl-C among the keys
// (a byte 3 from a pipe) ends the program through the interrupt end given
// to KeyboardOnBreak when it is reached, and a wait at the end of input
// through its input end.

// The run's ends, which must not return; set once at start-up.
void KeyboardOnBreak(void (*interrupt)(), void (*inputEnd)());

// True while a key (or an extended key's second half) waits. A poll that
// finds nothing twice in a row sleeps briefly, so polling loops stay idle.
// At the end of input it answers false once (a drain of typed-ahead keys
// ends); asked again with no key taken it ends the program (the input end).
bool KeyWaiting();
// Waits for a key; an extended key gives 0, then its scan code.
uint8_t ReadKey();
// Looks at the waiting keystroke without taking it; false when none waits.
bool PeekKeystroke(Keystroke& key);
// Waits for a key that answers a question. A terminal in line mode gives
// the answer as a line: its first key counts and the rest of the line goes
// (an extended key gives 0). Elsewhere the same as ReadKey.
uint8_t ReadAnswerKey();
// Waits for one keystroke and takes it whole, without echo (the scan code
// of a key that ReadKey has begun comes as {0, scan}).
Keystroke ReadKeystroke();
// Typed line with echo and editing, at most max bytes.
void ReadLine(TextString& line, int max);
// Throws away the keys typed ahead on a terminal (during a long conversion,
// say). Input that is no terminal is a script's, every byte meant, and
// stays.
void DropTypedAhead();
// Waits n milliseconds; keys typed meanwhile stay queued.
void DelayMs(int ms);

// The clock by which a lone Esc is told from the start of a sequence, in
// milliseconds; tests replace it, nullptr puts back the monotonic clock.
void KeyboardUseClock(int64_t (*clock)());
