// A mouse click for a program in this console, as the console's own
// records of it: starts PROGRAM (with its arguments) in the same console,
// waits until TEXT shows on the screen, then writes a press and a release
// of the left button at COLUMN, ROW (from 0) into the console's input, and
// ends with the program's status. The console takes no mouse from the
// terminal here, so this is how a click reaches the program.
//   ClickInto COLUMN ROW TEXT PROGRAM [ARGUMENTS...]
// Quick-edit is on before the program starts: while the program waits for
// the click it must be off, with the mouse on (else the status is
// QuickEditLeftOn), and after the program it must be as it was (else
// ModeNotRestored).
#include <windows.h>

#include <cwchar>
#include <cwctype>

namespace {

bool Shows(HANDLE screen, const wchar_t* text) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen, &info)) return false;
    static wchar_t cells[200 * 100 + 1];
    DWORD width = static_cast<DWORD>(info.dwSize.X);
    DWORD rows = static_cast<DWORD>(info.srWindow.Bottom - info.srWindow.Top + 1);
    if (width * rows > 200 * 100) return false;
    DWORD read = 0;
    COORD top = {0, info.srWindow.Top};
    if (!ReadConsoleOutputCharacterW(screen, cells, width * rows, top, &read)) return false;
    cells[read] = L'\0';
    return std::wcsstr(cells, text) != nullptr;
}

void Click(HANDLE input, SHORT column, SHORT row, SHORT top) {
    INPUT_RECORD records[2] = {};
    for (int i = 0; i < 2; ++i) {
        records[i].EventType = MOUSE_EVENT;
        records[i].Event.MouseEvent.dwMousePosition = {column, static_cast<SHORT>(row + top)};
        records[i].Event.MouseEvent.dwButtonState = i == 0 ? FROM_LEFT_1ST_BUTTON_PRESSED : 0;
    }
    DWORD written = 0;
    WriteConsoleInputW(input, records, 2, &written);
}

constexpr int QuickEditLeftOn = 97;
constexpr int ModeNotRestored = 96;

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) return 2;
    SHORT column = static_cast<SHORT>(std::wcstol(argv[1], nullptr, 10));
    SHORT row = static_cast<SHORT>(std::wcstol(argv[2], nullptr, 10));
    const wchar_t* text = argv[3];
    // The rest of this command line, from PROGRAM on, is the child's.
    const wchar_t* line = GetCommandLineW();
    for (int skip = 0; skip < 4; ++skip) {
        bool quoted = false;
        while (*line == L' ' || *line == L'\t') ++line;
        while (*line != L'\0' && (quoted || (*line != L' ' && *line != L'\t'))) {
            if (*line == L'"') quoted = !quoted;
            ++line;
        }
    }
    while (*line == L' ' || *line == L'\t') ++line;
    static wchar_t command[32768];
    std::wcsncpy(command, line, 32767);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD before = 0;
    GetConsoleMode(input, &before);
    before |= ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS;
    SetConsoleMode(input, before);
    GetConsoleMode(input, &before);
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION child = {};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child)) return 3;
    HANDLE screen = GetStdHandle(STD_OUTPUT_HANDLE);
    // The program shows the text once it waits for its input.
    for (int i = 0; i < 1000 && !Shows(screen, text); ++i) {
        if (WaitForSingleObject(child.hProcess, 10) == WAIT_OBJECT_0) break;
    }
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(screen, &info);
    DWORD waiting = 0;
    GetConsoleMode(input, &waiting);
    Click(input, column, row, info.srWindow.Top);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(child.hProcess, &status);
    DWORD after = 0;
    GetConsoleMode(input, &after);
    if ((waiting & ENABLE_QUICK_EDIT_MODE) != 0 || (waiting & ENABLE_MOUSE_INPUT) == 0) return QuickEditLeftOn;
    if (after != before) return ModeNotRestored;
    return static_cast<int>(status);
}
