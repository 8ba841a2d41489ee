// A console's key and mouse records as the bytes an xterm sends for them:
// a key's character in UTF-8 (Alt with it as ESC first), a key with none as
// its escape sequence, a mouse record as SGR reports. The bytes wait here
// for a reader that asks for fewer.
#pragma once

#include <windows.h>

#include <cstdint>

// A press, as many times as it repeats; a release brings nothing.
void QueueConsoleKey(const KEY_EVENT_RECORD& key);
// At its cell counted from the window's top left cell, (left, top) of the
// screen buffer; a wheel brings nothing.
void QueueConsoleMouse(const MOUSE_EVENT_RECORD& mouse, int left, int top);
// No button is held: the next report of one is its press.
void ForgetConsoleButtons();
bool ConsoleBytesWaiting();
// Moves up to max waiting bytes to buffer; the count moved.
int TakeConsoleBytes(uint8_t* buffer, int max);
