#include "platform/terminal/ScreenRenderer.h"

#include "platform/SignalHold.h"
#include "platform/terminal/TerminalSession.h"
#include "platform/terminal/TextGlyphs.h"

#include <cstdio>
#include <cstring>

namespace {

ScreenCell Shown[ScreenRows][ScreenColumns];
bool ShownValid = false;
bool ShownColours = false;                 // drawn with colours, or only the highlight
int ShownColumns = 0, ShownRows = 0;       // the part of the screen that fits
int PlacedColumn = 0, PlacedRow = 0;       // where the cursor was put

char Out[16384];
size_t OutLength = 0;

void Flush() {
    TerminalWrite(Out, OutLength);
    OutLength = 0;
}

void Put(const char* text, size_t n) {
    if (OutLength + n > sizeof Out) Flush();
    std::memcpy(Out + OutLength, text, n);
    OutLength += n;
}

void PutText(const char* text) { Put(text, std::strlen(text)); }

void MoveTo(int column, int row) {
    char seq[24];
    int n = std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", row, column);
    Put(seq, static_cast<size_t>(n));
}

bool SameCell(const ScreenCell& a, const ScreenCell& b) {
    if (a.Char != b.Char || a.Attribute != b.Attribute || a.Flags != b.Flags) return false;
    for (int i = 0; i < CellMarksMax; ++i)
        if (a.Marks[i] != b.Marks[i]) return false;
    return true;
}

bool WideLeft(const ScreenCell* row, int c, int columns) {
    return c + 1 < columns && (row[c + 1].Flags & CellWideRight) != 0;
}

// Where the terminal's cursor stands after the cell is known only for a
// plain ASCII character: any other may be drawn at another width there.
bool Predictable(const ScreenCell& cell) { return cell.Char < 0x80 && cell.Marks[0] == 0; }

bool Unchanged(const Screen& screen, int columns, int rows) {
    if (!ShownValid || columns != ShownColumns || rows != ShownRows) return false;
    if (screen.CursorColumn != PlacedColumn || screen.CursorRow != PlacedRow) return false;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if (!SameCell(screen.Cells[r][c], Shown[r][c])) return false;
    return true;
}

// PC colour numbers run blue, green, red; ANSI ones red, green, blue.
constexpr int AnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The colours in force on the terminal, as the sequence that set them.
struct SentColours {
    char Sequence[24];
    int Length = -1;  // not known
    int Cell = -1;    // the attribute and flags it was made for, when known
};
SentColours Sent;  // what the terminal was left in

// One cell's bytes: its colours when they differ from last, then its
// character and marks (room for CellBytesMax). A wide character erases
// both its cells first, so a terminal that draws it narrow leaves no
// stale half; where only one cell is shown (the last column), a blank.
constexpr size_t CellBytesMax = 24 + 4 + 4 + 4 * CellMarksMax;
size_t CellBytes(const ScreenCell& cell, bool wide, bool colours, SentColours& last, char* out) {
    size_t n = 0;
    // A run of cells of one attribute, the most of a page, makes the
    // sequence once.
    int key = cell.Attribute | cell.Flags << 8;
    if (key != last.Cell) {
        char seq[24];
        int length = AttributeSequence(cell.Attribute, cell.Flags, colours, seq);
        if (length != last.Length || std::memcmp(seq, last.Sequence, static_cast<size_t>(length)) != 0) {
            std::memcpy(out, seq, static_cast<size_t>(length));
            std::memcpy(last.Sequence, seq, static_cast<size_t>(length));
            last.Length = length;
            n = static_cast<size_t>(length);
        }
        last.Cell = key;
    }
    if (cell.Char == 0 || (GlyphWidth(cell.Char) == 2 && !wide)) {
        out[n] = ' ';
        return n + 1;
    }
    if (wide) {
        std::memcpy(out + n, "\x1b[2X", 4);
        n += 4;
    }
    n += static_cast<size_t>(EncodeUtf8(cell.Char, out + n));
    for (char32_t mark : cell.Marks) {
        if (mark == 0) break;
        n += static_cast<size_t>(EncodeUtf8(mark, out + n));
    }
    return n;
}

// Appends to a caller's buffer, as far as it has room.
struct Bytes {
    char* Data;
    size_t Room;
    size_t Length = 0;
    void Add(const char* text, size_t n) {
        if (Length + n > Room) n = Room - Length;
        std::memcpy(Data + Length, text, n);
        Length += n;
    }
    void Add(const char* text) { Add(text, std::strlen(text)); }
    void MoveTo(int column, int row) {
        char seq[24];
        Add(seq, static_cast<size_t>(std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", row, column)));
    }
};

}  // namespace

int AttributeSequence(unsigned char attribute, unsigned char flags, bool colours, char* out) {
    const char* fixed = nullptr;
    if (!colours) fixed = (flags & CellHighlighted) ? "\x1b[0;7m" : "\x1b[0m";
    else if ((flags & (CellDefaultColours | CellUntouched)) != 0) fixed = "\x1b[0m";
    else if ((attribute & 0x7F) == 0x07) fixed = (attribute & 0x80) ? "\x1b[0;5m" : "\x1b[0m";
    if (fixed != nullptr) {
        size_t n = std::strlen(fixed);
        std::memcpy(out, fixed, n);
        return static_cast<int>(n);
    }
    int fg = attribute & 15, bg = (attribute >> 4) & 7;
    int fgCode = fg >= 8 ? 90 + AnsiOfPc[fg - 8] : 30 + AnsiOfPc[fg];
    return std::snprintf(out, 24, "\x1b[0;%s%d;%dm", (attribute & 0x80) ? "5;" : "", fgCode, 40 + AnsiOfPc[bg]);
}

void RendererInvalidate() { ShownValid = false; }

void RenderScreen(const Screen& screen, bool colours) {
    int columns = ScreenColumns, rows = ScreenRows;
    if (TerminalSize(columns, rows)) {
        if (columns > ScreenColumns) columns = ScreenColumns;
        if (rows > ScreenRows) rows = ScreenRows;
    } else {
        columns = ScreenColumns;
        rows = ScreenRows;
    }
    // Called before every wait: nothing changed, nothing to send.
    if (Unchanged(screen, columns, rows)) return;
    HoldSignals();
    PutText("\x1b[?25l");
    if (!ShownValid) {
        PutText("\x1b[0m\x1b[H\x1b[2J");
        std::memcpy(Sent.Sequence, "\x1b[0m", 4);
        Sent.Length = 4;
    }
    int atColumn = -1, atRow = -1;  // where the terminal's cursor stands, when known
    SentColours last;
    for (int r = 0; r < rows; ++r) {
        const ScreenCell* row = screen.Cells[r];
        for (int c = 0; c < columns; ++c) {
            const ScreenCell& cell = row[c];
            ScreenCell& shown = Shown[r][c];
            bool wide = WideLeft(row, c, columns);
            // A wide character is drawn again when either half changed;
            // its right half is drawn with it.
            bool changed = !ShownValid || !SameCell(shown, cell) || (wide && !SameCell(Shown[r][c + 1], row[c + 1]));
            if ((cell.Flags & CellWideRight) != 0 && c > 0) {
                shown = cell;
                continue;
            }
            if (!changed) continue;
            if (atRow != r || atColumn != c) MoveTo(c + 1, r + 1);
            char bytes[CellBytesMax];
            Put(bytes, CellBytes(cell, wide, colours, last, bytes));
            shown = cell;
            atRow = r;
            atColumn = Predictable(cell) && c + 1 < columns ? c + 1 : -1;
        }
    }
    if (last.Length >= 0) Sent = last;
    ShownValid = true;
    ShownColours = colours;
    ShownColumns = columns;
    ShownRows = rows;
    PlacedColumn = screen.CursorColumn;
    PlacedRow = screen.CursorRow;
    int placeColumn = PlacedColumn > columns ? columns : PlacedColumn;
    int placeRow = PlacedRow > rows ? rows : PlacedRow;
    MoveTo(placeColumn, placeRow);
    PutText("\x1b[?25h");
    Flush();
    ReleaseSignals();
}

int RendererShownRows() { return ShownValid ? ShownRows : 0; }
int RendererShownColumns() { return ShownValid ? ShownColumns : 0; }

size_t RendererCursorBytes(char* out, size_t room) {
    Bytes b{out, room};
    if (Sent.Length >= 0) b.Add(Sent.Sequence, static_cast<size_t>(Sent.Length));
    b.MoveTo(PlacedColumn > ShownColumns ? ShownColumns : PlacedColumn, PlacedRow > ShownRows ? ShownRows : PlacedRow);
    b.Add("\x1b[?25h");
    return b.Length;
}

size_t RendererRowBytes(int row, char* out, size_t room) {
    Bytes b{out, room};
    b.Add("\x1b[?25l");
    b.MoveTo(1, row);
    if (ShownValid && row >= 1 && row <= ShownRows) {
        SentColours last;
        bool placed = true;
        const ScreenCell* cells = Shown[row - 1];
        for (int c = 0; c < ShownColumns; ++c) {
            const ScreenCell& cell = cells[c];
            if ((cell.Flags & CellWideRight) != 0 && c > 0) {
                placed = false;
                continue;
            }
            if (!placed) b.MoveTo(c + 1, row);
            char bytes[CellBytesMax];
            b.Add(bytes, CellBytes(cell, WideLeft(cells, c, ShownColumns), ShownColours, last, bytes));
            placed = Predictable(cell);
        }
    } else {
        b.Add("\x1b[0m\x1b[2K");
    }
    b.Length += RendererCursorBytes(out + b.Length, room - b.Length);
    return b.Length;
}
