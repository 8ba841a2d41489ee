// A test program for the end-to-end runs in a real terminal: it takes the
// screen as the programs do and shows what the keyboard delivers.
//
//   keyprobe keys [mouse]  each keystroke: codes and the picker's look at it;
//                          'h' flips the colours of row 1's first 20 cells
//   keyprobe readkey       each ReadKey result and KeyWaiting after it
//   keyprobe line          typed lines
//
// 'q' (or the line "quit") ends with status 0; Ctrl-C, the end of input and
// the signals end it as they end the programs.
#include "platform/Console.h"
#include "platform/Keyboard.h"
#include "platform/MouseDriver.h"
#include "platform/Signals.h"
#include "platform/TerminalSession.h"

#include <cstdio>
#include <cstring>

namespace {

int Reports = 0;

void WriteFormatted(const char* format, int a, int b, int c, int d) {
    char text[96];
    int n = std::snprintf(text, sizeof text, format, a, b, c, d);
    WriteText(std::string_view(text, static_cast<size_t>(n)));
}

void Header(const char* mode) {
    SetTextBackground(1);
    SetTextColor(14);
    ClearScreen();
    WriteText("KEYPROBE ");
    WriteText(mode);
    GotoCell(1, 25);
    WriteText("bottom row");
    GotoCell(1, 2);
}

// A line of the log: rows 3 to 22 in turn, so the newest is easy to find.
void LogRow(int n) {
    GotoCell(1, 3 + (n - 1) % 20);
    WriteText("                                        ");
    GotoCell(1, 3 + (n - 1) % 20);
}

[[noreturn]] void Keys() {
    int n = 0;
    for (;;) {
        // The picker's way: poll until a key waits, look at it, take it.
        while (!KeyWaiting()) {
        }
        Keystroke seen{};
        PeekKeystroke(seen);
        // The picker's code is one byte: 80h plus a scan code above 7Fh wraps.
        uint8_t look = seen.CharCode == 0xE0 && seen.ScanCode != 0 ? static_cast<uint8_t>(0x80 + seen.ScanCode) : seen.CharCode;
        Keystroke key = ReadKeystroke();
        if (key.CharCode == 'q') ConsoleExit(0);
        if (key.CharCode == 'h') {
            // As the grid cursor does: colours flipped in the screen memory itself.
            for (int c = 0; c < 20; ++c) ScreenMemory[0][c].Attribute ^= 0x7F;
            continue;
        }
        LogRow(++n);
        WriteFormatted("#%d %02X/%02X peek=%d", n, key.CharCode, key.ScanCode, look);
        GotoCell(1, 23);
        WriteFormatted("count=%d", n, 0, 0, 0);
    }
}

[[noreturn]] void ReadKeys() {
    int n = 0;
    for (;;) {
        int code = ReadKey();
        bool waiting = KeyWaiting();
        if (code == 'q') ConsoleExit(0);
        LogRow(++n);
        WriteFormatted("#%d readkey=%d waiting=%d", n, code, waiting ? 1 : 0, 0);
    }
}

[[noreturn]] void Lines() {
    static TextString line;
    for (;;) {
        WriteText("LINE?");
        ReadLine(line, TextMax);
        if (View(line) == "quit") ConsoleExit(0);
        WriteText("[");
        WriteText(View(line));
        WriteText("]");
        WriteFormatted(" len=%d", line.Length, 0, 0, 0);
        EndLine();
        if (CursorRow() > 20) GotoCell(1, 2);
    }
}

}  // namespace

// Reports shown on row 24, in place of the mouse driver.
void MouseDriverReport(int column, int row, int buttons) {
    int keepColumn = CursorColumn(), keepRow = CursorRow();
    GotoCell(1, 24);
    WriteFormatted("mouse #%d %d,%d buttons=%d   ", ++Reports, column, row, buttons);
    GotoCell(keepColumn, keepRow);
}

int main(int argc, char** argv) {
    SignalsStart();
    ConsoleStart();
    const char* mode = argc > 1 ? argv[1] : "keys";
    Header(mode);
    if (argc > 2 && std::strcmp(argv[2], "mouse") == 0) TerminalMouseReporting(true);
    if (std::strcmp(mode, "readkey") == 0) ReadKeys();
    if (std::strcmp(mode, "line") == 0) Lines();
    Keys();
}
