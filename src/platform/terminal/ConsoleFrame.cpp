/*
 * Plays terminal output, UTF-8 text and control sequences, onto a grid of console cells in memory,
 * keeping a pen, a cursor and the rectangle of changed cells between calls. FrameOpen fits the
 * grid to the window, then FrameApply consumes bytes and stops early where a change needs cells
 * whose present content is not known. The caller then fills FrameCells, calls FrameKnown and
 * applies the rest from the returned offset. FrameChanged and FrameCleared tell what there is to
 * write out, and FrameWritten starts the next round.
 */
#include "platform/terminal/ConsoleFrame.h"

#include "platform/Utf8Decode.h"
#include "platform/terminal/TextGlyphs.h"

namespace {

constexpr char16_t Replacement = 0xFFFD;

// ANSI colour numbers run red, green, blue; the console's blue, green, red.
constexpr uint16_t ConsoleOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Pen {
    uint16_t Defaults = 7;
    uint16_t Attributes = 7;
    bool CursorShown = true;
};
Pen ThePen;

struct Frame {
    ConsoleCell Cells[FrameRows][FrameColumns];
    int WindowColumns = 0, WindowRows = 0;
    int Left = -1, Top = -1;  // the window's place in the screen buffer
    int Columns = 0, Rows = 0;  // the window's cells kept, at most the frame's
    // Whether Cells match what the window shows; set by a full clear or FrameKnown, lost when the
    // window changes size or place.
    bool Known = false;
    bool NeedsCells = false;
    bool Cleared = false;
    int Column = 0, Row = 0;  // the cursor; past the window's edge, text is cut
    // Inclusive bounds of what changed since FrameWritten; right below left means nothing did.
    int ChangedLeft = 0, ChangedTop = 0, ChangedRight = -1, ChangedBottom = -1;
};
Frame TheFrame;

void Changed(int column, int row) {
    Frame& f = TheFrame;
    if (f.ChangedRight < f.ChangedLeft) {
        f.ChangedLeft = f.ChangedRight = column;
        f.ChangedTop = f.ChangedBottom = row;
        return;
    }
    if (column < f.ChangedLeft) f.ChangedLeft = column;
    if (column > f.ChangedRight) f.ChangedRight = column;
    if (row < f.ChangedTop) f.ChangedTop = row;
    if (row > f.ChangedBottom) f.ChangedBottom = row;
}

// A blank takes the pen's colours, so erasing paints in the current background.
ConsoleCell Blank() { return {u' ', ThePen.Attributes}; }

// A wide character that loses one half loses the other, as on a terminal:
// the half left over becomes a blank in its own colours.
void BreakWide(int column, int row) {
    ConsoleCell* cells = TheFrame.Cells[row];
    ConsoleCell& cell = cells[column];
    int other = -1;
    if ((cell.Attributes & ConsoleTrailingHalf) != 0 && column > 0 &&
        (cells[column - 1].Attributes & ConsoleLeadingHalf) != 0)
        other = column - 1;
    else if ((cell.Attributes & ConsoleLeadingHalf) != 0 && column + 1 < TheFrame.Columns &&
             (cells[column + 1].Attributes & ConsoleTrailingHalf) != 0)
        other = column + 1;
    if (other < 0) return;
    cells[other].Char = u' ';
    // Both half marks must go: when a wide character replaces another in the same two cells,
    // storing its left half frees the old right one, and storing the right half must not then
    // blank the left half just stored.
    cells[other].Attributes &= static_cast<uint16_t>(~(ConsoleLeadingHalf | ConsoleTrailingHalf));
    Changed(other, row);
}

void SetCell(int column, int row, ConsoleCell cell) {
    BreakWide(column, row);
    TheFrame.Cells[row][column] = cell;
    Changed(column, row);
}

// Tests against the cells kept, which can be fewer than the window's, so it guards every index
// into Cells.
bool Inside(int column, int row) { return column >= 0 && column < TheFrame.Columns && row >= 0 && row < TheFrame.Rows; }

// One character at the cursor, in the cells its width gives it; a mark,
// which a cell cannot hold with its letter, is dropped.
void PutCharacter(char32_t c) {
    Frame& f = TheFrame;
    int width = GlyphWidth(c);
    if (width == 0) return;
    // A cell holds one UTF-16 unit: a character outside the first plane
    // shows as the replacement, in each half of a wide one.
    char16_t unit = c < 0x10000 ? static_cast<char16_t>(c) : Replacement;
    uint16_t attributes = ThePen.Attributes;
    if (width == 2 && Inside(f.Column, f.Row)) {
        if (f.Column + 1 < f.WindowColumns && f.Column + 1 < f.Columns) {
            SetCell(f.Column, f.Row, {unit, static_cast<uint16_t>(attributes | ConsoleLeadingHalf)});
            char16_t trailing = c < 0x10000 ? TrailingHalfChar : Replacement;
            SetCell(f.Column + 1, f.Row, {trailing, static_cast<uint16_t>(attributes | ConsoleTrailingHalf)});
        } else {
            // The cell gets a blank, yet the cursor still moves by two.
            SetCell(f.Column, f.Row, Blank());  // no room for its right half
        }
    } else if (Inside(f.Column, f.Row)) {
        SetCell(f.Column, f.Row, {unit, attributes});
    }
    // The column moves even when nothing was stored, so a line too long is cut at the edge and
    // does not wrap.
    f.Column += width;
}

// Erases from up to but not including to. Going through SetCell also blanks the half of a wide
// character left just outside the range.
void Erase(int from, int to, int row) {
    Frame& f = TheFrame;
    if (row < 0 || row >= f.Rows) return;
    if (from < 0) from = 0;
    if (to > f.Columns) to = f.Columns;
    for (int c = from; c < to; ++c) SetCell(c, row, Blank());
}

void ClearAll() {
    Frame& f = TheFrame;
    for (int r = 0; r < f.Rows; ++r)
        for (int c = 0; c < f.Columns; ++c) f.Cells[r][c] = Blank();
    // Nothing of the old content survives a full clear, so the frame is known without reading the
    // window's cells.
    f.Known = true;
    f.Cleared = true;
    if (f.Rows > 0 && f.Columns > 0) {
        // Two opposite corners stretch the changed rectangle over all the cells kept.
        Changed(0, 0);
        Changed(f.Columns - 1, f.Rows - 1);
    }
}

// Whether the sequence changes cells other than by clearing them all.
bool ChangesCells(const ControlSequence& s) {
    if (s.Prefix != 0) return false;
    return s.Final == 'K' || s.Final == 'X';
}

void Dispatch(const ControlSequence& s) {
    Frame& f = TheFrame;
    if (PenTakes(s) || s.Prefix != 0) return;
    // A parameter left out is stored as -1 and counts as 0 here.
    int first = s.Count > 0 && s.Parameters[0] >= 0 ? s.Parameters[0] : 0;
    switch (s.Final) {
    case 'H':
    case 'f':
        // Positions arrive 1-based, with 0 or nothing meaning 1: "5H" gives row 4, column 0. They
        // are not clamped; Inside and FrameCursor deal with one past the window.
        f.Row = (s.Count > 0 && first > 0 ? first : 1) - 1;
        f.Column = (s.Count > 1 && s.Parameters[1] > 0 ? s.Parameters[1] : 1) - 1;
        return;
    case 'J':
        if (first == 2) ClearAll();
        return;
    case 'X':
        // Cells erased from the cursor on, which stays.
        Erase(f.Column, f.Column + (first < 1 ? 1 : first), f.Row);
        return;
    case 'K':
        if (first == 0) Erase(f.Column, f.Columns, f.Row);
        else if (first == 1) Erase(0, f.Column + 1, f.Row);
        else if (first == 2) Erase(0, f.Columns, f.Row);
        return;
    default:
        return;
    }
}

}  // namespace

// Reads the sequence at p, whose first two bytes must be ESC and "[", and returns its length. ESC
// "[1;31m" gives parameters 1 and 31, final "m" and length 7. Data that ends too soon leaves Final
// 0, which Dispatch ignores.
size_t ReadControlSequence(const uint8_t* p, size_t n, ControlSequence& s) {
    size_t at = 2;
    s.Prefix = 0;
    s.Count = 0;
    s.Final = 0;
    if (at < n && p[at] >= '<' && p[at] <= '?') s.Prefix = static_cast<char>(p[at++]);
    int value = -1;
    bool any = false;
    for (; at < n && ((p[at] >= '0' && p[at] <= '9') || p[at] == ';'); ++at) {
        any = true;
        if (p[at] == ';') {
            // An empty place keeps its position as -1: ";5H" gives -1 and 5. Parameters past the
            // eighth are read but dropped.
            if (s.Count < 8) s.Parameters[s.Count++] = value;
            value = -1;
        } else {
            value = (value < 0 ? 0 : value) * 10 + (p[at] - '0');
            // The cap keeps a long run of digits from overflowing the int.
            if (value > 9999) value = 9999;
        }
    }
    if (any && s.Count < 8) s.Parameters[s.Count++] = value;
    if (at < n) s.Final = static_cast<char>(p[at++]);
    return at;
}

void PenStart(uint16_t defaults) {
    ThePen.Defaults = defaults;
    ThePen.Attributes = defaults;
}

// True when the sequence was the pen's: cursor shown or hidden, or colours. No cell changes, so it
// works on an unknown frame too.
bool PenTakes(const ControlSequence& s) {
    if (s.Prefix == '?') {
        if (s.Count > 0 && s.Parameters[0] == 25 && (s.Final == 'h' || s.Final == 'l')) {
            ThePen.CursorShown = s.Final == 'h';
            return true;
        }
        return false;
    }
    if (s.Prefix != 0 || s.Final != 'm') return false;
    uint16_t& a = ThePen.Attributes;
    if (s.Count == 0) a = ThePen.Defaults;
    for (int i = 0; i < s.Count; ++i) {
        int p = s.Parameters[i] < 0 ? 0 : s.Parameters[i];
        // Taken afresh for each parameter, since each builds on the one before. From 0x17, 31
        // gives 0x14 and 91 gives 0x1C, while 7 swaps the halves to 0x71.
        uint16_t fg = a & 0x0F, bg = a & 0xF0;
        if (p == 0) a = ThePen.Defaults;
        else if (p == 7) a = static_cast<uint16_t>(((fg << 4) | (bg >> 4)) & 0xFF);
        else if (p >= 30 && p <= 37) a = static_cast<uint16_t>(bg | ConsoleOfAnsi[p - 30]);
        else if (p >= 90 && p <= 97) a = static_cast<uint16_t>(bg | ConsoleOfAnsi[p - 90] | 0x08);
        else if (p >= 40 && p <= 47) a = static_cast<uint16_t>(fg | ConsoleOfAnsi[p - 40] << 4);
        else if (p == 39) a = static_cast<uint16_t>(bg | (ThePen.Defaults & 0x0F));
        else if (p == 49) a = static_cast<uint16_t>(fg | (ThePen.Defaults & 0xF0));
        // 5, blink, has no cell attribute on the console: the colours stay.
    }
    return true;
}

uint16_t PenAttributes() { return ThePen.Attributes; }
bool PenCursorShown() { return ThePen.CursorShown; }

void FrameOpen(int columns, int rows, int left, int top) {
    Frame& f = TheFrame;
    // The cells held describe one place in the screen buffer, so a move or resize makes them
    // stale.
    if (columns != f.WindowColumns || rows != f.WindowRows || left != f.Left || top != f.Top) f.Known = false;
    f.WindowColumns = columns < 0 ? 0 : columns;
    f.WindowRows = rows < 0 ? 0 : rows;
    f.Left = left;
    f.Top = top;
    f.Columns = f.WindowColumns < FrameColumns ? f.WindowColumns : FrameColumns;
    f.Rows = f.WindowRows < FrameRows ? f.WindowRows : FrameRows;
    f.NeedsCells = false;
    f.Column = f.Row = 0;
}

void FrameForget() { TheFrame.Known = false; }

// Returns the bytes consumed. Pen and cursor stay as they are at a stop, so a second call with the
// remaining bytes carries on.
size_t FrameApply(const char* data, size_t length) {
    Frame& f = TheFrame;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
    size_t at = 0;
    while (at < length) {
        uint8_t b = p[at];
        if (b == 0x1B && at + 1 < length && p[at + 1] == '[') {
            ControlSequence s;
            size_t n = ReadControlSequence(p + at, length - at, s);
            // Stops before the sequence is counted as consumed, so it is applied whole next time.
            if (!f.Known && ChangesCells(s)) break;
            Dispatch(s);
            at += n;
            continue;
        }
        if (b == '\r' || b == '\n') {
            // A line feed keeps the column, and on the window's last row it does nothing: the
            // frame does not scroll.
            if (b == '\r') f.Column = 0;
            else if (f.Row + 1 < f.WindowRows) ++f.Row;
            ++at;
            continue;
        }
        char32_t c;
        int n = DecodeUtf8(p + at, length - at, c);
        if (n == 0) {
            c = Replacement;
            // One byte is passed over, so the loop moves on even through malformed text.
            n = 1;
        }
        if (!f.Known && GlyphWidth(c) != 0) break;
        PutCharacter(c);
        at += static_cast<size_t>(n);
    }
    f.NeedsCells = at < length;
    return at;
}

bool FrameNeedsCells() { return TheFrame.NeedsCells; }

void FrameKnown() {
    TheFrame.Known = true;
    TheFrame.NeedsCells = false;
}

// Rows lie FrameColumns cells apart, however narrow the window is.
ConsoleCell* FrameCells() { return &TheFrame.Cells[0][0]; }

void FrameVisible(int& columns, int& rows) {
    columns = TheFrame.Columns;
    rows = TheFrame.Rows;
}

// Bounds are inclusive; on false the arguments are left untouched.
bool FrameChanged(int& left, int& top, int& right, int& bottom) {
    const Frame& f = TheFrame;
    if (f.ChangedRight < f.ChangedLeft) return false;
    left = f.ChangedLeft;
    top = f.ChangedTop;
    right = f.ChangedRight;
    bottom = f.ChangedBottom;
    return true;
}

void FrameWritten() {
    TheFrame.ChangedRight = TheFrame.ChangedBottom = -1;
    TheFrame.ChangedLeft = TheFrame.ChangedTop = 0;
    TheFrame.Cleared = false;
}

bool FrameCleared() { return TheFrame.Cleared; }

// The cursor may stand past the edge after a full line: column 80 of an 80-column window is given
// as 79. An empty window gives 0, 0.
void FrameCursor(int& column, int& row) {
    const Frame& f = TheFrame;
    column = f.Column < f.WindowColumns ? f.Column : f.WindowColumns - 1;
    row = f.Row < f.WindowRows ? f.Row : f.WindowRows - 1;
    if (column < 0) column = 0;
    if (row < 0) row = 0;
}
