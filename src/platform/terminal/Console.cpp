#include "platform/terminal/Console.h"

#include "platform/terminal/ProgressMeter.h"
#include "platform/terminal/ScreenRenderer.h"
#include "platform/terminal/TerminalSession.h"
#include "platform/terminal/TextGlyphs.h"

#include <cstdio>
#include <cstring>

uint8_t TextAttribute = 7;

namespace {

constexpr ConsoleSetup MemorySetup = {ConsoleKind::Memory, false, false, true};

ConsoleSetup Setup = MemorySetup;
bool ColoursSet = false;   // until a colour is set, text shows in the terminal's own
bool FullScreen = false;   // on a terminal: from the first clear or cursor placement
Screen Memory{{}, 1, 1};
// The cursor is the screen's.
int& Column = Memory.CursorColumn;
int& Row = Memory.CursorRow;
int PlainLineLength = 0;   // cells taken on the current plain line
bool IoHeld = false;
bool MeterOnError = false;  // a run that leaves the terminal alone, its standard error a terminal

// The text written as it comes (plain lines, and a terminal's before the
// screen is taken over) is gathered here and sent in one write a frame:
// at each refresh, which comes before every wait for a key, when full,
// before a failure line or a meter, and at the end.
char Pending[8192];
size_t PendingLength = 0;

void Send(const char* bytes, size_t n) {
    if (PendingLength + n > sizeof Pending) ConsoleFlush();
    if (n > sizeof Pending) {
        TerminalWrite(bytes, n);
        return;
    }
    std::memcpy(Pending + PendingLength, bytes, n);
    PendingLength += n;
}

uint8_t CellFlags() { return ColoursSet ? 0 : CellDefaultColours; }

ScreenCell Blank() { return {U' ', TextAttribute, CellFlags(), {}}; }

void ScrollUp() {
    for (int r = 1; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c) Memory.Cells[r - 1][c] = Memory.Cells[r][c];
    for (int c = 0; c < ScreenColumns; ++c) Memory.Cells[ScreenRows - 1][c] = Blank();
}

void NextRow() {
    Column = 1;
    if (Row == ScreenRows) ScrollUp();
    else ++Row;
}

// A wide character that loses one half loses the other, as on a terminal.
void BreakWide(ScreenCell* row, int c) {
    if ((row[c].Flags & CellWideRight) != 0) {
        row[c - 1].Char = U' ';
        row[c - 1].Marks[0] = 0;
    } else if (c + 1 < ScreenColumns && (row[c + 1].Flags & CellWideRight) != 0) {
        row[c + 1].Char = U' ';
        row[c + 1].Flags &= static_cast<uint8_t>(~CellWideRight);
    }
}

// A mark joins the character before the cursor; with none before it on
// its row, it is dropped.
void JoinMark(char32_t mark) {
    int c = Column - 2;
    if (c < 0) return;
    ScreenCell* cell = &Memory.Cells[Row - 1][c];
    if ((cell->Flags & CellWideRight) != 0) --cell;
    for (char32_t& m : cell->Marks) {
        if (m == 0) {
            m = mark;
            return;
        }
    }
}

void PutGlyph(char32_t glyph) {
    int width = GlyphWidth(glyph);
    if (width == 0) {
        JoinMark(glyph);
        return;
    }
    // A wide character never stands in the last column: it starts the next row.
    if (width == 2 && Column == ScreenColumns) PutGlyph(U' ');
    ScreenCell* row = Memory.Cells[Row - 1];
    int c = Column - 1;
    BreakWide(row, c);
    if (width == 2) BreakWide(row, c + 1);
    row[c] = Blank();
    row[c].Char = glyph;
    if (width == 2) {
        row[c + 1] = Blank();
        row[c + 1].Char = 0;
        row[c + 1].Flags |= CellWideRight;
    }
    Column += width;
    if (Column > ScreenColumns) NextRow();
}

// Text written on a terminal before the screen is taken over goes out as
// it comes, like any command-line tool's.
void WriteInline(const char* bytes, size_t n) {
    bool coloured = ColoursSet && Setup.Colours;
    if (coloured) {
        char seq[24];
        Send(seq, static_cast<size_t>(AttributeSequence(TextAttribute, 0, true, seq)));
    }
    Send(bytes, n);
    if (coloured) Send("\x1b[0m", 4);
}

void TakeOverScreen() {
    if (Setup.Kind == ConsoleKind::Terminal && !FullScreen) {
        FullScreen = true;
        MeterScreenTakenOver(true);
        RendererInvalidate();
    }
}

}  // namespace

void ConsoleStartInMemory() {
    Setup = MemorySetup;
    for (auto& row : Memory.Cells)
        for (auto& cell : row) cell = {U' ', 7, CellUntouched, {}};
    TextAttribute = 7;
    ColoursSet = false;
    FullScreen = false;
    MeterScreenTakenOver(false);
    MeterOnError = false;
    Column = Row = 1;
    IoHeld = false;
    PlainLineLength = 0;
}

void ConsoleStart() {
    ConsoleStartInMemory();
    TerminalHost host = TerminalOpen();
    Setup = ChooseConsole(host);
    MeterOnError = AsideOnError() && TermDraws(host.Term);
    TerminalStart(Setup.RawKeys, Setup.Kind == ConsoleKind::Terminal);
}

const ConsoleSetup& ConsoleInUse() { return Setup; }

const Screen& ConsoleScreen() { return Memory; }

void SetTextColor(int colour) {
    ColoursSet = true;
    uint8_t fg = static_cast<uint8_t>(colour & 15);
    uint8_t blink = colour >= 16 ? 0x80 : 0;
    TextAttribute = static_cast<uint8_t>((TextAttribute & 0x70) | fg | blink);
}

void SetTextBackground(int colour) {
    ColoursSet = true;
    TextAttribute = static_cast<uint8_t>((TextAttribute & 0x8F) | ((colour & 7) << 4));
}

void ClearScreen() {
    MeterEnd();
    for (auto& row : Memory.Cells)
        for (auto& cell : row) cell = Blank();
    Column = Row = 1;
    if (Setup.Kind == ConsoleKind::Plain && PlainLineLength > 0) {
        Send("\n", 1);
        PlainLineLength = 0;
    }
    TakeOverScreen();
}

void GotoCell(int column, int row) {
    MeterEnd();
    if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
    if (Setup.Kind == ConsoleKind::Plain) {
        if (row != Row && PlainLineLength > 0) {
            Send("\n", 1);
            PlainLineLength = 0;
        }
        for (; PlainLineLength < column - 1; ++PlainLineLength) Send(" ", 1);
    }
    Column = column;
    Row = row;
    TakeOverScreen();
}

void ToggleCellHighlight(int column, int row, uint8_t mask) {
    if (column < 0 || column >= ScreenColumns || row < 0 || row >= ScreenRows) return;
    ScreenCell& cell = Memory.Cells[row][column];
    cell.Attribute ^= mask;
    cell.Flags ^= CellHighlighted;
}

int CursorColumn() { return Column; }
int CursorRow() { return Row; }

// The meter needs a terminal that shows nothing but the screen, and in a
// direct run a line of its own; a run that leaves the terminal alone has
// it on standard error, between its lines there.
bool MeterAllowed() {
    ConsoleFlush();
    return MeterOnError || (Setup.Kind == ConsoleKind::Terminal && (FullScreen || PlainLineLength == 0));
}

void WriteText(std::string_view text) {
    MeterEnd();
    if (IoHeld) return;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t n = text.size();
    char out[512];
    size_t outLength = 0;
    bool direct = Setup.Kind == ConsoleKind::Plain || (Setup.Kind == ConsoleKind::Terminal && !FullScreen);
    while (n > 0) {
        char32_t glyph;
        int used = DecodeGlyph(p, n, glyph);
        p += used;
        n -= static_cast<size_t>(used);
        PutGlyph(glyph);
        if (direct) {
            if (outLength + 4 > sizeof out) {
                Setup.Kind == ConsoleKind::Plain ? Send(out, outLength) : WriteInline(out, outLength);
                outLength = 0;
            }
            outLength += static_cast<size_t>(EncodeUtf8(glyph, out + outLength));
            PlainLineLength += GlyphWidth(glyph);
        }
    }
    if (direct && outLength > 0) Setup.Kind == ConsoleKind::Plain ? Send(out, outLength) : WriteInline(out, outLength);
}

void WriteNumber(long long value) {
    char digits[24];
    int n = std::snprintf(digits, sizeof digits, "%lld", value);
    WriteText(std::string_view(digits, static_cast<size_t>(n)));
}

void WriteChar(char c) { WriteText(std::string_view(&c, 1)); }

void EndLine() {
    MeterEnd();
    if (IoHeld) return;
    NextRow();
    if (Setup.Kind == ConsoleKind::Plain) Send("\n", 1);
    else if (Setup.Kind == ConsoleKind::Terminal && !FullScreen) Send("\r\n", 2);
    PlainLineLength = 0;
}

void ConsoleFlush() {
    if (PendingLength == 0) return;
    TerminalWrite(Pending, PendingLength);
    PendingLength = 0;
}

void ConsoleRefresh() {
    MeterEnd();
    ConsoleFlush();
    if (TakeRedrawRequest()) RendererInvalidate();
    if (Setup.Kind != ConsoleKind::Terminal || !FullScreen) return;
    // The renderer compares every cell, so a change made in the screen
    // memory itself (the grid cursor's highlight) shows as well.
    RenderScreen(Memory, Setup.Colours);
}

void HoldConsoleIo(bool held) { IoHeld = held; }
bool ConsoleIoHeld() { return IoHeld; }
