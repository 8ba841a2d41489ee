// The Windows console behind standard input and output. The renderer and
// the meter send the same few escape sequences as on a Unix terminal, and
// they are carried out here with the console's own calls (a frame's cells
// in one write, colours, cursor: ConsoleSequences-win32.h), so the one
// renderer and the one meter serve both hosts and the screen lands in
// exactly its cells. Key and mouse records are
// turned into the bytes an xterm sends for them, so the one decoder makes
// the PC keystrokes (0 and the scan code for an extended key) and the
// mouse driver's reports on both hosts too.
#include "platform/terminal/TerminalSession.h"

#include "platform/HostErrors-win32.h"
#include "platform/terminal/ConsoleRecords-win32.h"
#include "platform/terminal/ConsoleSequences-win32.h"

#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace {

HANDLE Input = INVALID_HANDLE_VALUE;
HANDLE Output = INVALID_HANDLE_VALUE;
HANDLE Error = INVALID_HANDLE_VALUE;
bool InputConsole = false;   // standard input is the console's input
bool OutputConsole = false;  // standard output is the console's screen
bool ErrorConsole = false;
// The handles themselves are consoles, which take their text as UTF-16,
// whatever the run makes of them.
bool OutputHandleConsole = false;
DWORD SavedInputMode = 0;
DWORD SavedOutputMode = 0;
bool RawInput = false;
bool Drawn = false;
volatile sig_atomic_t ModesChanged = 0;
volatile sig_atomic_t GivenBack = 0;
volatile sig_atomic_t MouseOn = 0;
volatile sig_atomic_t RedrawPending = 0;
volatile LONG OutputError = 0;

bool CarriesIn = false;
bool CarriesOut = false;
bool LeftAlone = false;  // the batch: the console's modes never touched, its input never read
bool OutputClosed = false;

// Bytes of a UTF-8 character cut between two writes, kept for the next.
char Carry[4];
size_t CarryLength = 0;

int Utf8Length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

void NoteError(DWORD error) { InterlockedCompareExchange(&OutputError, static_cast<LONG>(error ? error : ERROR_WRITE_FAULT), 0); }

void WriteBytes(HANDLE to, const char* data, size_t length) {
    while (length > 0) {
        DWORD n = 0;
        DWORD ask = length > 65536 ? 65536 : static_cast<DWORD>(length);
        if (!WriteFile(to, data, ask, &n, nullptr) || n == 0) {
            NoteError(GetLastError());
            return;
        }
        data += n;
        length -= n;
    }
}

// The console is written a piece at a time, and a character cut at the end
// of one write waits for the rest. A piece holds a whole write of the
// renderer, so no escape sequence is cut in two.
constexpr size_t PieceBytes = 16384;

void WriteConsoleText(HANDLE to, const char* data, size_t length) {
    char piece[PieceBytes + 4];
    while (length > 0) {
        size_t used = CarryLength;
        std::memcpy(piece, Carry, CarryLength);
        CarryLength = 0;
        size_t take = length < PieceBytes ? length : PieceBytes;
        std::memcpy(piece + used, data, take);
        data += take;
        length -= take;
        used += take;
        // An unfinished character at the end of the text waits for the rest.
        size_t back = 0;
        while (back < 3 && back < used && (static_cast<unsigned char>(piece[used - 1 - back]) & 0xC0) == 0x80) ++back;
        if (back < used && length == 0) {
            size_t lead = used - 1 - back;
            int need = Utf8Length(static_cast<unsigned char>(piece[lead]));
            if (need > 1 && static_cast<size_t>(need) > back + 1) {
                CarryLength = used - lead;
                std::memcpy(Carry, piece + lead, CarryLength);
                used = lead;
            }
        }
        if (used == 0) continue;
        if (DWORD error = WriteWithSequences(to, piece, used); error != 0) {
            NoteError(error);
            return;
        }
    }
}

// Before TerminalOpen (a --help, say) the writes go to the handles as
// the process got them.
bool Opened = false;

void LookUpOutputs() {
    if (Opened) return;
    DWORD mode = 0;
    Output = GetStdHandle(STD_OUTPUT_HANDLE);
    Error = GetStdHandle(STD_ERROR_HANDLE);
    OutputConsole = Output != nullptr && Output != INVALID_HANDLE_VALUE && GetConsoleMode(Output, &mode) != 0;
    OutputHandleConsole = OutputConsole;
    ErrorConsole = Error != nullptr && Error != INVALID_HANDLE_VALUE && GetConsoleMode(Error, &mode) != 0;
}

void WriteAll(HANDLE to, bool console, const char* data, size_t length) {
    if (to == INVALID_HANDLE_VALUE || to == nullptr) {
        NoteError(ERROR_INVALID_HANDLE);
        return;
    }
    if (console) WriteConsoleText(to, data, length);
    else WriteBytes(to, data, length);
}

bool IsConsole(HANDLE h, DWORD& mode) { return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode) != 0; }

// A program started with a standard handle missing writes into NUL
// instead, and notes a missing standard output for a run that is to write
// its text there.
HANDLE Reserve(DWORD which, bool output) {
    HANDLE h = GetStdHandle(which);
    if (h != INVALID_HANDLE_VALUE && h != nullptr) return h;
    if (which == STD_OUTPUT_HANDLE) OutputClosed = true;
    h = CreateFileW(L"NUL", output ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    SetStdHandle(which, h);
    return h;
}

void SetMouseModes(bool on) {
    if (!InputConsole) return;
    DWORD mode = SavedInputMode;
    mode &= ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
    mode |= ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
    // A click must reach the program, not start a selection: quick-edit
    // is off while the mouse reports, and as the user had it otherwise.
    if (on) mode = (mode | ENABLE_MOUSE_INPUT) & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE);
    else mode &= ~static_cast<DWORD>(ENABLE_MOUSE_INPUT);
    SetConsoleMode(Input, mode);
}

// The window's top left cell, where a mouse record's cell is counted from.
void QueueMouse(const MOUSE_EVENT_RECORD& mouse) {
    int left = 0, top = 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (OutputConsole && GetConsoleScreenBufferInfo(Output, &info)) {
        left = info.srWindow.Left;
        top = info.srWindow.Top;
    }
    QueueConsoleMouse(mouse, left, top);
}

// Takes the console's waiting records as bytes; false when it failed.
bool ReadRecords() {
    INPUT_RECORD records[32];
    DWORD count = 0;
    if (!ReadConsoleInputW(Input, records, 32, &count)) return false;
    for (DWORD i = 0; i < count; ++i) {
        const INPUT_RECORD& r = records[i];
        if (r.EventType == KEY_EVENT) QueueConsoleKey(r.Event.KeyEvent);
        else if (r.EventType == MOUSE_EVENT && MouseOn) QueueMouse(r.Event.MouseEvent);
        else if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) NoteRedrawRequest();
    }
    return true;
}

DWORD WaitOf(int timeoutMs) { return timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs); }

// The console in line mode: a typed line, in UTF-8.
int ReadConsoleLine(uint8_t* buffer, int max) {
    wchar_t wide[128];
    DWORD count = 0;
    DWORD ask = static_cast<DWORD>(max / 4 < 128 ? max / 4 : 128);
    if (ask == 0) ask = 1;
    BOOL read = ReadConsoleW(Input, wide, ask, &count, nullptr);
    if (OutputHandleConsole) SequencesForget();  // the console echoed the line
    if (!read) return -1;
    if (count == 0) return -1;
    // Ctrl-Z at the start of a line is the end of input, as in cmd.
    if (wide[0] == 26) return -1;
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(count), reinterpret_cast<char*>(buffer), max, nullptr,
                                nullptr);
    return n > 0 ? n : 0;
}

// A pipe's bytes: waited for by looking, since a pipe has no wait of its
// own. Where a pipe cannot be looked at (wine's of a Unix pipe: error 50,
// not supported), it is read as it comes, the wait then ending only with
// its bytes or its end.
bool PipeUnpeekable = false;

int ReadPipe(uint8_t* buffer, int max, int timeoutMs) {
    ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        DWORD available = 0;
        if (PipeUnpeekable) break;
        if (!PeekNamedPipe(Input, nullptr, 0, nullptr, &available, nullptr)) {
            if (GetLastError() != ERROR_NOT_SUPPORTED && GetLastError() != ERROR_INVALID_FUNCTION) return -1;  // the writer is gone
            PipeUnpeekable = true;
            break;
        }
        if (available > 0) break;
        if (timeoutMs >= 0 && GetTickCount64() >= end) return 0;
        Sleep(10);
    }
    DWORD n = 0;
    if (!ReadFile(Input, buffer, static_cast<DWORD>(max), &n, nullptr) || n == 0) return -1;
    return static_cast<int>(n);
}

}  // namespace

TerminalHost TerminalOpen() {
    Opened = true;
    Input = Reserve(STD_INPUT_HANDLE, false);
    Output = Reserve(STD_OUTPUT_HANDLE, true);
    Error = Reserve(STD_ERROR_HANDLE, true);
    DWORD mode = 0;
    InputConsole = IsConsole(Input, SavedInputMode);
    OutputConsole = IsConsole(Output, SavedOutputMode);
    OutputHandleConsole = OutputConsole;
    ErrorConsole = IsConsole(Error, mode);
    if (CarriesOut) OutputConsole = false;
    if (CarriesIn || CarriesOut) InputConsole = false;
    if (LeftAlone) InputConsole = OutputConsole = false;
    // Every console draws the screen: the escape sequences are carried out
    // here. TERM=dumb still asks for plain lines.
    if (OutputHandleConsole) SequencesStart(Output);
    if (ErrorConsole && !OutputConsole) SequencesStart(Error);
    const char* term = getenv("TERM");
    if (term == nullptr && (OutputConsole || (CarriesOut && ErrorConsole))) term = "windows-console";
    bool inputTerminal = InputConsole;
    return {inputTerminal, OutputConsole, term, getenv("NO_COLOR")};
}

void TerminalStart(bool rawInput, bool drawn) {
    Drawn = drawn && OutputConsole;
    RawInput = rawInput && InputConsole;
    GivenBack = 0;
    TerminalReenter();
}

void TerminalCarriesText(bool textIn, bool textOut) {
    CarriesIn = textIn;
    CarriesOut = textOut;
}

void TerminalLeftAlone() { LeftAlone = true; }

bool AsideOnError() { return LeftAlone && ErrorConsole; }

void AsideWrite(const char* data, size_t length) {
    LookUpOutputs();
    if (!LeftAlone) return WriteAll(Output, OutputHandleConsole, data, length);
    // A meter that cannot be drawn on standard error fails nothing.
    LONG kept = OutputError;
    WriteAll(Error, ErrorConsole, data, length);
    InterlockedExchange(&OutputError, kept);
}

bool AsideSize(int& columns, int& rows) {
    if (!LeftAlone) return TerminalSize(columns, rows);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!ErrorConsole || !GetConsoleScreenBufferInfo(Error, &info)) return false;
    columns = info.srWindow.Right - info.srWindow.Left + 1;
    rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    return columns > 0 && rows > 0;
}

bool OutputIsDrawn() { return Drawn; }

bool TerminalCanReportMouse() { return RawInput && Drawn; }

void TerminalReenter() {
    if (!RawInput || GivenBack) return;
    SetMouseModes(MouseOn != 0);
    ModesChanged = 1;
}

void TerminalStepAside() {
    if (Drawn) WriteAll(Output, true, "\x1b[0m\x1b[?25h", 10);
    if (RawInput && ModesChanged) {
        // Keys typed during the run are dropped, so none reaches the shell.
        FlushConsoleInputBuffer(Input);
        SetConsoleMode(Input, SavedInputMode | ENABLE_EXTENDED_FLAGS);
        ModesChanged = 0;
    }
}

void TerminalRestore() {
    GivenBack = 1;
    TerminalStepAside();
}

void TerminalMouseReporting(bool on) {
    if (!TerminalCanReportMouse() || (MouseOn != 0) == on) return;
    MouseOn = on ? 1 : 0;
    ForgetConsoleButtons();
    SetMouseModes(on);
}

int TerminalReadInput(uint8_t* buffer, int max, int timeoutMs) {
    if (max <= 0) return 0;
    if (ConsoleBytesWaiting()) return TakeConsoleBytes(buffer, max);
    if (Input == INVALID_HANDLE_VALUE) return -1;
    if (InputConsole && RawInput) {
        ULONGLONG start = GetTickCount64();
        for (;;) {
            ULONGLONG spent = GetTickCount64() - start;
            int left = timeoutMs < 0 ? -1 : (spent >= static_cast<ULONGLONG>(timeoutMs) ? 0 : timeoutMs - static_cast<int>(spent));
            DWORD r = WaitForSingleObject(Input, WaitOf(left));
            if (r == WAIT_TIMEOUT) return 0;
            if (r != WAIT_OBJECT_0) return -1;
            if (!ReadRecords()) return -1;
            if (ConsoleBytesWaiting()) return TakeConsoleBytes(buffer, max);
            // Only records that bring no key (a key's release, focus)
            // came: a resize asks for a redraw, which the caller sees.
            if (RedrawPending) return 0;
            if (left == 0) return 0;
        }
    }
    if (InputConsole) {
        DWORD r = WaitForSingleObject(Input, WaitOf(timeoutMs));
        if (r == WAIT_TIMEOUT) return 0;
        return ReadConsoleLine(buffer, max);
    }
    if (GetFileType(Input) == FILE_TYPE_PIPE) return ReadPipe(buffer, max, timeoutMs);
    DWORD n = 0;
    if (!ReadFile(Input, buffer, static_cast<DWORD>(max), &n, nullptr) || n == 0) return -1;
    return static_cast<int>(n);
}

void TerminalWrite(const char* data, size_t length) {
    LookUpOutputs();
    if (CarriesOut) WriteAll(Error, ErrorConsole, data, length);
    else WriteAll(Output, OutputHandleConsole, data, length);
}

int ClosedOutputError() { return OutputClosed ? EBADF : 0; }

int TakeOutputError() { return ErrorOfWindows(static_cast<DWORD>(InterlockedExchange(&OutputError, 0))); }

bool TerminalSize(int& columns, int& rows) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!OutputConsole || !GetConsoleScreenBufferInfo(Output, &info)) return false;
    columns = info.srWindow.Right - info.srWindow.Left + 1;
    rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    return columns > 0 && rows > 0;
}

int64_t MonotonicMs() { return static_cast<int64_t>(GetTickCount64()); }

void SleepMs(int ms) { Sleep(ms < 0 ? 0 : static_cast<DWORD>(ms)); }

void NoteRedrawRequest() { RedrawPending = 1; }

bool TakeRedrawRequest() {
    if (!RedrawPending) return false;
    RedrawPending = 0;
    return true;
}
