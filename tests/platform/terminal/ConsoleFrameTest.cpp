// The Windows console's frame: the renderer's bytes into the console's
// cells, each character in the cells its width gives it, and the cells
// changed as one rectangle.
#include "platform/terminal/ConsoleFrame.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint16_t Lead = ConsoleLeadingHalf, Trail = ConsoleTrailingHalf;

struct Changes {
    bool Any;
    int Left, Top, Right, Bottom;
    bool operator==(const Changes&) const = default;
};

class ConsoleFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        PenStart(0x07);
        Open();
        Apply("\x1b[1;1H\x1b[2J");
        FrameWritten();
    }
    static void Open(int columns = 80, int rows = 25) { FrameOpen(columns, rows, 0, 0); }
    // The whole text, reading the console's cells where the frame asks.
    static void Apply(const std::string& text, char16_t shown = u'?') {
        for (size_t at = 0; at < text.size();) {
            at += FrameApply(text.data() + at, text.size() - at);
            if (!FrameNeedsCells()) continue;
            for (int i = 0; i < FrameColumns * FrameRows; ++i) FrameCells()[i] = {shown, 0x07};
            FrameKnown();
        }
    }
    static ConsoleCell Cell(int column, int row) { return FrameCells()[row * FrameColumns + column]; }
    // A row's characters and attribute words, from column 0 to columns.
    static std::u16string Chars(int row, int columns) {
        std::u16string s;
        for (int c = 0; c < columns; ++c) s.push_back(Cell(c, row).Char);
        return s;
    }
    static std::u16string Halves(int row, int columns) {
        std::u16string s;
        for (int c = 0; c < columns; ++c) {
            uint16_t a = Cell(c, row).Attributes;
            s.push_back((a & Lead) ? u'L' : (a & Trail) ? u'T' : u'.');
        }
        return s;
    }
    static Changes Changed() {
        Changes c{};
        c.Any = FrameChanged(c.Left, c.Top, c.Right, c.Bottom);
        return c;
    }
};

// A name as the renderer sends it (the erase of a wide character's two
// cells before it, a placement after each character that is not ASCII):
// a wide character in a leading and a trailing half, one outside the first
// plane as the replacement in both, a mark in no cell.
TEST_F(ConsoleFrameTest, EachCharacterTakesTheCellsOfItsWidth) {
    struct {
        const char* Name;
        int Column;  // where the bytes start, from 1
        std::string Bytes;
        std::u16string Chars, Halves;  // from there on
    } cases[] = {
        {"wide", 1, "ab\x1b[2X\u65e5\x1b[1;5H\x1b[2X\u672c\x1b[1;7H.t", u"ab\u65e5\u200b\u672c\u200b.t ", u"..LTLT..."},
        {"outside the first plane", 1, "e\x1b[2X\U0001F600\x1b[1;4Hx", u"e\ufffd\ufffdx ", u".LT.."},
        {"a mark", 1, "cafe\u0301\x1b[1;5H.t", u"cafe.t ", u"......."},
        {"no room for the right half", 80, "\x1b[2X\u65e5", u" ", u"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        Apply("\x1b[1;" + std::to_string(c.Column) + "H" + c.Bytes);
        int from = c.Column - 1, n = static_cast<int>(c.Chars.size());
        EXPECT_EQ(Chars(0, from + n).substr(static_cast<size_t>(from)), c.Chars);
        EXPECT_EQ(Halves(0, from + n).substr(static_cast<size_t>(from)), c.Halves);
    }
}

// Writing over either half of a wide character blanks the other, and an
// erase that cuts one takes it whole, as a terminal does.
TEST_F(ConsoleFrameTest, AWideCharacterLosesBothHalvesOrNeither) {
    const std::string wide = "\x1b[1;1H\u65e5\x1b[1;3H\u672c\x1b[1;5H\u8a9e";  // in cells 1 to 6
    struct {
        const char* Name;
        std::string Over;
        std::u16string Chars, Halves;
    } cases[] = {
        {"its right half", "\x1b[1;2Hx", u" x\u672c\u200b\u8a9e\u200b  ", u"..LTLT.."},
        {"its left half", "\x1b[1;3Hy", u"\u65e5\u200by \u8a9e\u200b  ", u"LT..LT.."},
        {"an erase of one cell", "\x1b[1;4H\x1b[1X", u"\u65e5\u200b  \u8a9e\u200b  ", u"LT..LT.."},
        {"a line's end", "\x1b[1;6H\x1b[K", u"\u65e5\u200b\u672c\u200b    ", u"LTLT...."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        Apply(wide + c.Over);
        EXPECT_EQ(Chars(0, 8), c.Chars);
        EXPECT_EQ(Halves(0, 8), c.Halves);
    }
}

// The cells changed are one rectangle, written at once; a frame that
// changes nothing writes nothing.
TEST_F(ConsoleFrameTest, TheChangedCellsAreOneRectangle) {
    EXPECT_EQ(Changed(), (Changes{false, 0, 0, 0, 0}));
    Apply("\x1b[3;10Hab\x1b[20;5H\x1b[0;97;44mc\x1b[0m\x1b[25;80H");
    EXPECT_EQ(Changed(), (Changes{true, 4, 2, 10, 19}));
    EXPECT_EQ(Cell(4, 19).Attributes, 0x1F) << "bright white on blue";
    int column, row;
    FrameCursor(column, row);
    EXPECT_EQ(column, 79);
    EXPECT_EQ(row, 24);
    FrameWritten();
    EXPECT_FALSE(Changed().Any);
    Apply("\x1b[1;1H\x1b[2J");
    EXPECT_EQ(Changed(), (Changes{true, 0, 0, 79, 24})) << "a clear is every cell of the window";
    EXPECT_TRUE(FrameCleared());
}

// Cells the frame does not know (text flowed since, the window moved) are
// read from the console before one is changed, and kept where the frame
// writes none; a clear needs none of them.
TEST_F(ConsoleFrameTest, UnknownCellsAreReadBeforeAChange) {
    FrameForget();
    Apply("\x1b[2;3Hz", u'#');
    EXPECT_EQ(Chars(1, 5), u"##z##");
    FrameWritten();
    Open(100, 30);
    const std::string clear = "\x1b[1;1H\x1b[2Jq";
    EXPECT_EQ(FrameApply(clear.data(), clear.size()), clear.size());
    EXPECT_FALSE(FrameNeedsCells()) << "a new window's clear reads nothing";
    EXPECT_EQ(Changed(), (Changes{true, 0, 0, 99, 29}));
}

}  // namespace
