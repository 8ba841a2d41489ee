// A console's key and mouse records become the bytes an xterm sends for
// them, so the one key decoder and the one mouse driver serve both hosts.
#include "platform/terminal/ConsoleRecords-win32.h"

#include <cstdio>
#include <cstring>

namespace {

// Bytes waiting from the last records, for a reader that asked for fewer.
unsigned char Pending[512];
int PendingLength = 0;
int PendingNext = 0;

void Queue(const char* bytes, int n) {
    if (PendingLength + n > static_cast<int>(sizeof Pending)) return;
    std::memcpy(Pending + PendingLength, bytes, static_cast<size_t>(n));
    PendingLength += n;
}

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4.
int ModifierOf(DWORD state) {
    int m = 1;
    if (state & SHIFT_PRESSED) m += 1;
    if (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) m += 2;
    if (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) m += 4;
    return m;
}

// A key with no character of its own, as xterm sends it.
bool QueueNamedKey(WORD key, DWORD state) {
    char seq[24];
    int m = ModifierOf(state);
    const char* letter = nullptr;
    int number = 0;
    switch (key) {
    // Keys that a console may give with no character of their own.
    case VK_ESCAPE: Queue("\x1b", 1); return true;
    case VK_RETURN: Queue("\r", 1); return true;
    case VK_BACK: Queue("\x7f", 1); return true;
    case VK_TAB: Queue(m == 2 ? "\x1b[Z" : "\t", m == 2 ? 3 : 1); return true;
    case VK_UP: letter = "A"; break;
    case VK_DOWN: letter = "B"; break;
    case VK_RIGHT: letter = "C"; break;
    case VK_LEFT: letter = "D"; break;
    case VK_HOME: letter = "H"; break;
    case VK_END: letter = "F"; break;
    case VK_CLEAR: letter = "E"; break;
    case VK_F1: letter = "P"; break;
    case VK_F2: letter = "Q"; break;
    case VK_F3: letter = "R"; break;
    case VK_F4: letter = "S"; break;
    case VK_INSERT: number = 2; break;
    case VK_DELETE: number = 3; break;
    case VK_PRIOR: number = 5; break;
    case VK_NEXT: number = 6; break;
    case VK_F5: number = 15; break;
    case VK_F6: number = 17; break;
    case VK_F7: number = 18; break;
    case VK_F8: number = 19; break;
    case VK_F9: number = 20; break;
    case VK_F10: number = 21; break;
    case VK_F11: number = 23; break;
    case VK_F12: number = 24; break;
    default: return false;
    }
    int n;
    if (letter != nullptr) {
        bool function = key >= VK_F1 && key <= VK_F4;
        if (m == 1) n = std::snprintf(seq, sizeof seq, function ? "\x1bO%s" : "\x1b[%s", letter);
        else n = std::snprintf(seq, sizeof seq, "\x1b[1;%d%s", m, letter);
    } else if (m == 1) {
        n = std::snprintf(seq, sizeof seq, "\x1b[%d~", number);
    } else {
        n = std::snprintf(seq, sizeof seq, "\x1b[%d;%d~", number, m);
    }
    Queue(seq, n);
    return true;
}

wchar_t HighSurrogate = 0;

void QueueCharacter(wchar_t c, DWORD state) {
    wchar_t pair[2] = {c, 0};
    int units = 1;
    if (c >= 0xD800 && c <= 0xDBFF) {
        HighSurrogate = c;
        return;
    }
    if (c >= 0xDC00 && c <= 0xDFFF && HighSurrogate != 0) {
        pair[0] = HighSurrogate;
        pair[1] = c;
        units = 2;
    }
    HighSurrogate = 0;
    char bytes[8];
    int n = WideCharToMultiByte(CP_UTF8, 0, pair, units, bytes, sizeof bytes, nullptr, nullptr);
    if (n <= 0) return;
    // Alt with a character is ESC and the character, as xterm's meta.
    bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0 && (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) == 0;
    if (alt && c != 27) Queue("\x1b", 1);
    Queue(bytes, n);
}

}  // namespace

void QueueConsoleKey(const KEY_EVENT_RECORD& key) {
    if (!key.bKeyDown) return;
    for (WORD i = 0; i < (key.wRepeatCount ? key.wRepeatCount : 1); ++i) {
        wchar_t c = key.uChar.UnicodeChar;
        if (c != 0) QueueCharacter(c, key.dwControlKeyState);
        else QueueNamedKey(key.wVirtualKeyCode, key.dwControlKeyState);
    }
}

namespace {

// The buttons held as the last record said: bit 0 left, 1 right, 2 middle.
int HeldButtons = 0;

void QueueMouseReport(int code, int column, int row, bool release) {
    char seq[32];
    int n = std::snprintf(seq, sizeof seq, "\x1b[<%d;%d;%d%c", code, column + 1, row + 1, release ? 'm' : 'M');
    Queue(seq, n);
}

}  // namespace

// The SGR reports of an xterm: a press or release for each button that
// changed, else a motion with the buttons held.
void QueueConsoleMouse(const MOUSE_EVENT_RECORD& mouse, int left, int top) {
    if (mouse.dwEventFlags & (MOUSE_WHEELED | MOUSE_HWHEELED)) return;
    int column = mouse.dwMousePosition.X - left, row = mouse.dwMousePosition.Y - top;
    if (column < 0 || row < 0) return;
    DWORD state = mouse.dwButtonState;
    int held = ((state & FROM_LEFT_1ST_BUTTON_PRESSED) ? 1 : 0) | ((state & RIGHTMOST_BUTTON_PRESSED) ? 2 : 0) |
               ((state & FROM_LEFT_2ND_BUTTON_PRESSED) ? 4 : 0);
    constexpr int Codes[3] = {0, 2, 1};  // SGR's numbers for left, right, middle
    bool any = false;
    for (int b = 0; b < 3; ++b) {
        int bit = 1 << b;
        if ((held & bit) == (HeldButtons & bit)) continue;
        QueueMouseReport(Codes[b], column, row, (held & bit) == 0);
        any = true;
    }
    HeldButtons = held;
    if (!any) {
        int code = 35;  // a motion with no button
        for (int b = 0; b < 3; ++b)
            if (held & (1 << b)) {
                code = 32 + Codes[b];
                break;
            }
        QueueMouseReport(code, column, row, false);
    }
}

void ForgetConsoleButtons() { HeldButtons = 0; }

bool ConsoleBytesWaiting() { return PendingLength > PendingNext; }

int TakeConsoleBytes(uint8_t* buffer, int max) {
    int n = PendingLength - PendingNext;
    if (n > max) n = max;
    std::memcpy(buffer, Pending + PendingNext, static_cast<size_t>(n));
    PendingNext += n;
    if (PendingNext == PendingLength) PendingNext = PendingLength = 0;
    return n;
}
