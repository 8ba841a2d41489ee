// A test program for the end-to-end runs in a real terminal: it takes the
// screen as the programs do and shows what the keyboard delivers.
//
//   keyprobe keys [mouse]  each keystroke: codes and the picker's look at it;
//                          'h' highlights row 1's first 20 cells, as the
//                          grid does, or takes the highlight off again;
//                          with mouse, the driver's state on row 24
//   keyprobe readkey       each ReadKey result and KeyWaiting after it
//   keyprobe line          typed lines
//
// 'q' (or the line "quit") ends with status 0; Ctrl-C, the end of input and
// the signals end it as they end the programs.
#include "platform/terminal/Console.h"
#include "platform/terminal/ConsoleEnds.h"
#include "platform/terminal/Keyboard.h"
#include "platform/terminal/MouseDriver.h"
#include "platform/RunEnd.h"
#include "platform/Signals.h"
#include "platform/terminal/ProgressMeter.h"

#include <cstdio>
#include <cstring>

namespace {

bool MouseOn = false;
uint16_t ShownButtons = 0, ShownX = 0xFFFF, ShownY = 0xFFFF;

void WriteFormatted(const char* format, int a, int b, int c, int d) {
    char text[96];
    int n = std::snprintf(text, sizeof text, format, a, b, c, d);
    WriteText(std::string_view(text, static_cast<size_t>(n)));
}

// The driver's state as a program reads it, shown when it changes.
void ShowMouse() {
    if (!MouseOn) return;
    MouseCallBlock block{};
    block.AX = 3;
    MouseDriverCall(block);
    if (block.BX == ShownButtons && block.CX == ShownX && block.DX == ShownY) return;
    ShownButtons = block.BX;
    ShownX = block.CX;
    ShownY = block.DX;
    int keepColumn = CursorColumn(), keepRow = CursorRow();
    GotoCell(1, 24);
    WriteFormatted("mouse %d,%d buttons=%d    ", block.CX / 8, block.DX / 8, block.BX, 0);
    GotoCell(keepColumn, keepRow);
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
        while (!KeyWaiting()) ShowMouse();
        Keystroke seen{};
        PeekKeystroke(seen);
        // The picker's code is one byte: 80h plus a scan code above 7Fh wraps.
        uint8_t look = seen.CharCode == 0xE0 && seen.ScanCode != 0 ? static_cast<uint8_t>(0x80 + seen.ScanCode) : seen.CharCode;
        Keystroke key = ReadKeystroke();
        if (key.CharCode == 'q') ConsoleExit(0);
        if (key.CharCode == 'h') {
            // As the grid cursor does: colours flipped in the screen memory itself.
            for (int c = 0; c < 20; ++c) ToggleCellHighlight(c, 0, 0x7F);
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

int main(int argc, char** argv) {
    ConsoleEndsStart();
    ConsoleSignalsStart();
    ConsoleStart();
    const char* mode = argc > 1 ? argv[1] : "keys";
    Header(mode);
    if (argc > 2 && std::strcmp(argv[2], "mouse") == 0) {
        MouseCallBlock reset{};
        MouseDriverCall(reset);
        MouseOn = reset.AX == 0xFFFF;
    }
    if (std::strcmp(mode, "readkey") == 0) ReadKeys();
    if (std::strcmp(mode, "line") == 0) Lines();
    Keys();
}
