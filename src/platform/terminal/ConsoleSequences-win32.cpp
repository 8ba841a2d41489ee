#include "platform/terminal/ConsoleSequences-win32.h"

#include "platform/terminal/TextGlyphs.h"

namespace {

WORD DefaultAttributes = 7;
WORD Attributes = 7;
CONSOLE_CURSOR_INFO CursorShape = {25, TRUE};

// ANSI colour numbers run red, green, blue; the console's blue, green, red.
constexpr WORD ConsoleOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A line filled to its last column, the cursor still on it (as a
// terminal keeps it) until the next character moves it on.
bool PendingWrap = false;

struct Writer {
    HANDLE Console;
    SMALL_RECT Window;
    bool Placed = false;  // a placement came: text goes cell by cell
    SHORT Column = 0;     // the cursor, in the window's cells, once placed
    SHORT Row = 0;
    DWORD Error = 0;
    wchar_t Run[1024];
    DWORD RunLength = 0;

    SHORT Width() const { return static_cast<SHORT>(Window.Right - Window.Left + 1); }
    SHORT Height() const { return static_cast<SHORT>(Window.Bottom - Window.Top + 1); }
    COORD At(SHORT column, SHORT row) const {
        return {static_cast<SHORT>(Window.Left + column), static_cast<SHORT>(Window.Top + row)};
    }

    void Flush() {
        if (RunLength == 0) return;
        if (!Placed) {
            Flow();
        } else {
            // Only what fits on the cursor's row: no wrap, no scroll.
            DWORD room = Column < Width() ? static_cast<DWORD>(Width() - Column) : 0;
            DWORD n = RunLength < room ? RunLength : room;
            if (n > 0 && Row < Height()) Cells(Run, n, Column, Row);
            Column = static_cast<SHORT>(Column + static_cast<SHORT>(RunLength));
        }
        RunLength = 0;
    }

    void Cells(const wchar_t* text, DWORD n, SHORT column, SHORT row) {
        DWORD done = 0;
        WriteConsoleOutputCharacterW(Console, text, n, At(column, row), &done);
        FillConsoleOutputAttribute(Console, Attributes, n, At(column, row), &done);
    }

    void Controls(const wchar_t* text, DWORD n) {
        SetConsoleTextAttribute(Console, Attributes);
        DWORD written = 0;
        if (!WriteConsoleW(Console, text, n, &written, nullptr) && Error == 0) Error = GetLastError();
    }

    // Text that flows from the console's cursor, wrapped as a terminal
    // wraps it: a line filled to its last column leaves the cursor there
    // until the next character, so a line as wide as the window followed
    // by CR and an erase stays on its row (the console itself would move
    // on at once, and the erase would miss it).
    void Flow() {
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
                FillConsoleOutputAttribute(Console, Attributes, n, info.dwCursorPosition, &done);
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
    }

    void Put(wchar_t c) {
        if (RunLength == sizeof Run / sizeof Run[0]) Flush();
        Run[RunLength++] = c;
    }

    void Place(int row, int column) {
        Flush();
        Placed = true;
        PendingWrap = false;
        Row = static_cast<SHORT>(row < 1 ? 0 : row - 1);
        Column = static_cast<SHORT>(column < 1 ? 0 : column - 1);
    }

    // The cursor as the console has it, in the window's cells.
    void TakeCursor() {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (Placed || !GetConsoleScreenBufferInfo(Console, &info)) return;
        Column = static_cast<SHORT>(info.dwCursorPosition.X - Window.Left);
        Row = static_cast<SHORT>(info.dwCursorPosition.Y - Window.Top);
    }

    void Fill(SHORT column, SHORT row, DWORD cells) {
        PendingWrap = false;
        DWORD done = 0;
        FillConsoleOutputCharacterW(Console, L' ', cells, At(column, row), &done);
        FillConsoleOutputAttribute(Console, Attributes, cells, At(column, row), &done);
    }
};

void SelectColours(const int* parameters, int count) {
    if (count == 0) {
        Attributes = DefaultAttributes;
        return;
    }
    for (int i = 0; i < count; ++i) {
        int p = parameters[i] < 0 ? 0 : parameters[i];
        WORD fg = Attributes & 0x0F, bg = Attributes & 0xF0;
        if (p == 0) Attributes = DefaultAttributes;
        else if (p == 7) Attributes = static_cast<WORD>(((fg << 4) | (bg >> 4)) & 0xFF);
        else if (p >= 30 && p <= 37) Attributes = static_cast<WORD>(bg | ConsoleOfAnsi[p - 30]);
        else if (p >= 90 && p <= 97) Attributes = static_cast<WORD>(bg | ConsoleOfAnsi[p - 90] | FOREGROUND_INTENSITY);
        else if (p >= 40 && p <= 47) Attributes = static_cast<WORD>(fg | ConsoleOfAnsi[p - 40] << 4);
        else if (p == 39) Attributes = static_cast<WORD>(bg | (DefaultAttributes & 0x0F));
        else if (p == 49) Attributes = static_cast<WORD>(fg | (DefaultAttributes & 0xF0));
        // 5, blink, has no cell attribute on the console: the colours stay.
    }
}

void Dispatch(Writer& w, char prefix, const int* parameters, int count, char final) {
    w.Flush();
    int first = count > 0 && parameters[0] >= 0 ? parameters[0] : 0;
    if (prefix == '?') {
        if (first == 25 && (final == 'h' || final == 'l')) {
            CONSOLE_CURSOR_INFO shape = CursorShape;
            shape.bVisible = final == 'h';
            SetConsoleCursorInfo(w.Console, &shape);
        }
        return;  // mouse reporting and the rest: the console has its own modes
    }
    if (prefix != 0) return;
    switch (final) {
    case 'H':
    case 'f':
        w.Place(count > 0 ? first : 1, count > 1 && parameters[1] > 0 ? parameters[1] : 1);
        return;
    case 'm':
        SelectColours(parameters, count);
        return;
    case 'J':
        if (first == 2) {
            for (SHORT row = 0; row < w.Height(); ++row) w.Fill(0, row, static_cast<DWORD>(w.Width()));
        }
        return;
    case 'X': {
        // Cells erased from the cursor on, which stays.
        w.TakeCursor();
        SHORT room = static_cast<SHORT>(w.Width() - w.Column);
        SHORT n = static_cast<SHORT>(first < 1 ? 1 : first > room ? room : first);
        if (n > 0 && w.Row < w.Height()) w.Fill(w.Column, w.Row, static_cast<DWORD>(n));
        return;
    }
    case 'K': {
        w.TakeCursor();
        SHORT from = first == 2 ? 0 : w.Column;
        if (from < w.Width() && w.Row < w.Height()) w.Fill(from, w.Row, static_cast<DWORD>(w.Width() - from));
        return;
    }
    default:
        return;
    }
}

int Utf8Length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

void SequencesStart(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(console, &info)) DefaultAttributes = info.wAttributes & 0xFF;
    Attributes = DefaultAttributes;
    GetConsoleCursorInfo(console, &CursorShape);
}

DWORD WriteWithSequences(HANDLE console, const char* data, size_t length) {
    static Writer w;
    w.Console = console;
    w.Placed = false;
    w.Error = 0;
    w.RunLength = 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console, &info)) return GetLastError();
    w.Window = info.srWindow;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* end = p + length;
    while (p < end) {
        unsigned char b = *p;
        if (b == 0x1B && p + 1 < end && p[1] == '[') {
            p += 2;
            char prefix = 0;
            if (p < end && *p >= '<' && *p <= '?') prefix = static_cast<char>(*p++);
            int parameters[8];
            int count = 0;
            int value = -1;
            while (p < end && ((*p >= '0' && *p <= '9') || *p == ';')) {
                if (*p == ';') {
                    if (count < 8) parameters[count++] = value;
                    value = -1;
                } else {
                    value = (value < 0 ? 0 : value) * 10 + (*p - '0');
                    if (value > 9999) value = 9999;
                }
                ++p;
            }
            if (value >= 0 || count > 0) {
                if (count < 8) parameters[count++] = value;
            }
            if (p < end) Dispatch(w, prefix, parameters, count, static_cast<char>(*p++));
            continue;
        }
        if (w.Placed && (b == '\r' || b == '\n')) {
            w.Flush();
            if (b == '\r') w.Column = 0;
            else if (w.Row + 1 < w.Height()) ++w.Row;
            ++p;
            continue;
        }
        // One character: a cell, in UTF-16 (one outside the first plane
        // takes two units and shows as its replacement in the cell grid).
        int n = Utf8Length(b);
        if (p + n > end) n = static_cast<int>(end - p);
        wchar_t units[2];
        int count = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(p), n, units, 2);
        // A cell holds no mark: placed, one would take a cell of its own.
        if (count == 1) {
            if (!w.Placed || GlyphWidth(units[0]) != 0) w.Put(units[0]);
        } else if (count == 2 && !w.Placed) {
            w.Put(units[0]);
            w.Put(units[1]);
        } else {
            w.Put(0xFFFD);
        }
        p += n;
    }
    w.Flush();
    // Text written by others (a failure line) shows in the colours last set.
    SetConsoleTextAttribute(console, Attributes);
    if (w.Placed) {
        SHORT column = w.Column < w.Width() ? w.Column : static_cast<SHORT>(w.Width() - 1);
        SHORT row = w.Row < w.Height() ? w.Row : static_cast<SHORT>(w.Height() - 1);
        SetConsoleCursorPosition(console, w.At(column, row));
    }
    return w.Error;
}
