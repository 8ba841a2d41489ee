#include "platform/terminal/ConsoleSequences-win32.h"

#include "platform/terminal/ConsoleFrame.h"

#include <cstring>

static_assert(sizeof(ConsoleCell) == sizeof(CHAR_INFO) && alignof(ConsoleCell) <= alignof(CHAR_INFO),
              "a frame's cell is a CHAR_INFO");
static_assert(ConsoleLeadingHalf == COMMON_LVB_LEADING_BYTE && ConsoleTrailingHalf == COMMON_LVB_TRAILING_BYTE);

namespace {

CONSOLE_CURSOR_INFO CursorShape = {25, TRUE};

// What the console was last given, so a frame that leaves them as they
// were makes no call for them.
WORD GivenAttributes = 7;
bool GivenCursorShown = true;
COORD GivenCursor = {-1, -1};
HANDLE FrameConsole = INVALID_HANDLE_VALUE;
SMALL_RECT FrameWindow = {0, 0, -1, -1};

// A line filled to its last column, the cursor still on it (as a
// terminal keeps it) until the next character moves it on.
bool PendingWrap = false;

// The text before the first cursor placement of a write flows from the
// console's cursor, as any console text.
struct Flow {
    HANDLE Console;
    SMALL_RECT Window;
    DWORD Error = 0;
    wchar_t Run[1024];
    DWORD RunLength = 0;
    bool Flowed = false;  // the console's cells or cursor changed

    SHORT Width() const { return static_cast<SHORT>(Window.Right - Window.Left + 1); }
    SHORT Height() const { return static_cast<SHORT>(Window.Bottom - Window.Top + 1); }
    COORD At(SHORT column, SHORT row) const {
        return {static_cast<SHORT>(Window.Left + column), static_cast<SHORT>(Window.Top + row)};
    }

    void Controls(const wchar_t* text, DWORD n) {
        SetConsoleTextAttribute(Console, PenAttributes());
        GivenAttributes = PenAttributes();
        DWORD written = 0;
        if (!WriteConsoleW(Console, text, n, &written, nullptr) && Error == 0) Error = GetLastError();
    }

    // Wrapped as a terminal wraps it: a line filled to its last column
    // leaves the cursor there until the next character, so a line as wide
    // as the window followed by CR and an erase stays on its row (the
    // console itself would move on at once, and the erase would miss it).
    void Flush() {
        DWORD at = 0;
        while (at < RunLength) {
            DWORD end = at;
            while (end < RunLength && Run[end] >= 0x20) ++end;
            if (end == at) {
                // A control character: the console does what it means.
                PendingWrap = false;
                Controls(Run + at, 1);
                ++at;
                continue;
            }
            CONSOLE_SCREEN_BUFFER_INFO info;
            if (!GetConsoleScreenBufferInfo(Console, &info)) {
                Controls(Run + at, end - at);
                at = end;
                continue;
            }
            SHORT width = info.dwSize.X;
            while (at < end) {
                if (PendingWrap) {
                    Controls(L"\r\n", 2);
                    PendingWrap = false;
                    GetConsoleScreenBufferInfo(Console, &info);
                }
                SHORT column = info.dwCursorPosition.X;
                DWORD room = static_cast<DWORD>(width - column);
                DWORD n = end - at < room ? end - at : room;
                DWORD done = 0;
                WriteConsoleOutputCharacterW(Console, Run + at, n, info.dwCursorPosition, &done);
                FillConsoleOutputAttribute(Console, PenAttributes(), n, info.dwCursorPosition, &done);
                at += n;
                SHORT next = static_cast<SHORT>(column + static_cast<SHORT>(n));
                if (next >= width) {
                    next = static_cast<SHORT>(width - 1);
                    PendingWrap = true;
                }
                info.dwCursorPosition.X = next;
                SetConsoleCursorPosition(Console, info.dwCursorPosition);
            }
        }
        if (RunLength > 0) Changed();
        RunLength = 0;
    }

    void Put(wchar_t c) {
        if (RunLength == sizeof Run / sizeof Run[0]) Flush();
        Run[RunLength++] = c;
    }

    void Fill(SHORT column, SHORT row, DWORD cells) {
        PendingWrap = false;
        DWORD done = 0;
        FillConsoleOutputCharacterW(Console, L' ', cells, At(column, row), &done);
        FillConsoleOutputAttribute(Console, PenAttributes(), cells, At(column, row), &done);
        Changed();
    }

    void Changed() {
        Flowed = true;
        FrameForget();
    }

    // The erases, from the cursor as the console has it.
    void Dispatch(const ControlSequence& s) {
        Flush();
        if (PenTakes(s) || s.Prefix != 0) return;
        int first = s.Count > 0 && s.Parameters[0] >= 0 ? s.Parameters[0] : 0;
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (s.Final == 'J' && first == 2) {
            for (SHORT row = 0; row < Height(); ++row) Fill(0, row, static_cast<DWORD>(Width()));
            return;
        }
        if ((s.Final != 'X' && s.Final != 'K') || !GetConsoleScreenBufferInfo(Console, &info)) return;
        SHORT column = static_cast<SHORT>(info.dwCursorPosition.X - Window.Left);
        SHORT row = static_cast<SHORT>(info.dwCursorPosition.Y - Window.Top);
        if (row < 0 || row >= Height() || column < 0 || column >= Width()) return;
        if (s.Final == 'X') {
            SHORT room = static_cast<SHORT>(Width() - column);
            SHORT n = static_cast<SHORT>(first < 1 ? 1 : first > room ? room : first);
            Fill(column, row, static_cast<DWORD>(n));
        } else {
            SHORT from = first == 2 ? 0 : column;
            Fill(from, row, static_cast<DWORD>(Width() - from));
        }
    }
};

int Utf8Length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// The frame's cells as the console has them, where the frame does not
// know them (text flowed since, the window moved).
void ReadCells(HANDLE console, const SMALL_RECT& window) {
    int columns, rows;
    FrameVisible(columns, rows);
    SMALL_RECT area = {window.Left, window.Top, static_cast<SHORT>(window.Left + columns - 1),
                       static_cast<SHORT>(window.Top + rows - 1)};
    if (columns > 0 && rows > 0 &&
        !ReadConsoleOutputW(console, reinterpret_cast<CHAR_INFO*>(FrameCells()), {FrameColumns, FrameRows}, {0, 0}, &area)) {
        // Nothing better is known of them than blanks.
        ConsoleCell* cells = FrameCells();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) cells[r * FrameColumns + c] = {u' ', GivenAttributes};
    }
    FrameKnown();
}

// The cells the frame changed, in one call. A console that refuses so
// large a write (older ones took at most 64 KiB a call) takes it a row at
// a time.
DWORD WriteFrame(HANDLE console, const SMALL_RECT& window) {
    int left, top, right, bottom;
    if (!FrameChanged(left, top, right, bottom)) return 0;
    FrameWritten();
    CHAR_INFO* cells = reinterpret_cast<CHAR_INFO*>(FrameCells());
    SMALL_RECT area = {static_cast<SHORT>(window.Left + left), static_cast<SHORT>(window.Top + top),
                       static_cast<SHORT>(window.Left + right), static_cast<SHORT>(window.Top + bottom)};
    COORD from = {static_cast<SHORT>(left), static_cast<SHORT>(top)};
    if (WriteConsoleOutputW(console, cells, {FrameColumns, FrameRows}, from, &area)) return 0;
    DWORD error = GetLastError();
    if (error != ERROR_NOT_ENOUGH_MEMORY) return error;
    for (int row = top; row <= bottom; ++row) {
        SMALL_RECT line = {static_cast<SHORT>(window.Left + left), static_cast<SHORT>(window.Top + row),
                           static_cast<SHORT>(window.Left + right), static_cast<SHORT>(window.Top + row)};
        if (!WriteConsoleOutputW(console, cells, {FrameColumns, FrameRows}, {static_cast<SHORT>(left), static_cast<SHORT>(row)},
                                 &line))
            return GetLastError();
    }
    return 0;
}

// A clear of a window larger than the frame: the cells beyond it, row by row.
void ClearBeyondFrame(Flow& flow) {
    int columns, rows;
    FrameVisible(columns, rows);
    for (SHORT row = 0; row < flow.Height(); ++row) {
        SHORT from = row < rows ? static_cast<SHORT>(columns) : 0;
        if (from < flow.Width()) flow.Fill(from, row, static_cast<DWORD>(flow.Width() - from));
    }
    FrameKnown();  // the frame's own cells are as it has them
}

}  // namespace

void SequencesStart(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    WORD defaults = 7;
    if (GetConsoleScreenBufferInfo(console, &info)) defaults = info.wAttributes & 0xFF;
    PenStart(defaults);
    GivenAttributes = defaults;
    GetConsoleCursorInfo(console, &CursorShape);
    GivenCursorShown = CursorShape.bVisible != FALSE;
}

void SequencesForget() {
    FrameForget();
    GivenCursor = {-1, -1};
}

DWORD WriteWithSequences(HANDLE console, const char* data, size_t length) {
    static Flow flow;
    flow.Console = console;
    flow.Error = 0;
    flow.RunLength = 0;
    flow.Flowed = false;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console, &info)) return GetLastError();
    flow.Window = info.srWindow;
    // Another console, or a window moved or resized (the console may have
    // moved its cursor with it): nothing of it is known.
    if (console != FrameConsole || std::memcmp(&info.srWindow, &FrameWindow, sizeof FrameWindow) != 0) SequencesForget();
    FrameConsole = console;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    size_t at = 0;
    bool placed = false;
    while (at < length && !placed) {
        unsigned char b = p[at];
        if (b == 0x1B && at + 1 < length && p[at + 1] == '[') {
            ControlSequence s;
            size_t n = ReadControlSequence(p + at, length - at, s);
            // From a placement on, the text goes into the frame's cells.
            if (s.Prefix == 0 && (s.Final == 'H' || s.Final == 'f')) {
                placed = true;
                PendingWrap = false;
                break;
            }
            flow.Dispatch(s);
            at += n;
            continue;
        }
        // One character, in UTF-16.
        int n = Utf8Length(b);
        if (at + static_cast<size_t>(n) > length) n = static_cast<int>(length - at);
        wchar_t units[2];
        int count = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(p + at), n, units, 2);
        if (count == 1 || count == 2) {
            for (int i = 0; i < count; ++i) flow.Put(units[i]);
        } else {
            flow.Put(0xFFFD);
        }
        at += static_cast<size_t>(n);
    }
    flow.Flush();
    if (placed) {
        // The text that flowed above may have scrolled the window.
        if (flow.Flowed && GetConsoleScreenBufferInfo(console, &info)) {
            if (std::memcmp(&info.srWindow, &flow.Window, sizeof flow.Window) != 0) SequencesForget();
            flow.Window = info.srWindow;
        }
        FrameOpen(flow.Width(), flow.Height(), flow.Window.Left, flow.Window.Top);
        while (at < length) {
            at += FrameApply(data + at, length - at);
            if (FrameNeedsCells()) ReadCells(console, flow.Window);
        }
        if (FrameCleared() && (flow.Width() > FrameColumns || flow.Height() > FrameRows)) ClearBeyondFrame(flow);
        if (DWORD error = WriteFrame(console, flow.Window); error != 0 && flow.Error == 0) flow.Error = error;
        int column, row;
        FrameCursor(column, row);
        COORD cursor = flow.At(static_cast<SHORT>(column), static_cast<SHORT>(row));
        if (cursor.X != GivenCursor.X || cursor.Y != GivenCursor.Y) {
            SetConsoleCursorPosition(console, cursor);
            GivenCursor = cursor;
        }
    } else if (flow.Flowed) {
        GivenCursor = {-1, -1};  // the console moved it
    }
    FrameWindow = flow.Window;
    if (PenCursorShown() != GivenCursorShown) {
        CONSOLE_CURSOR_INFO shape = CursorShape;
        shape.bVisible = PenCursorShown() ? TRUE : FALSE;
        SetConsoleCursorInfo(console, &shape);
        GivenCursorShown = PenCursorShown();
    }
    // The console's own colours, which text written by others takes (a
    // failure line), follow the sequences outside a frame; a frame's
    // colours stay in its cells.
    if (!placed && PenAttributes() != GivenAttributes) {
        SetConsoleTextAttribute(console, PenAttributes());
        GivenAttributes = PenAttributes();
    }
    return flow.Error;
}
