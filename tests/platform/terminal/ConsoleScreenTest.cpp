#include "platform/terminal/Console.h"
#include "platform/terminal/ScreenRenderer.h"
#include "platform/terminal/TerminalSession.h"
#include "platform/terminal/TextGlyphs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes a row number from 1 and drops trailing blanks. For a blank row find_last_not_of gives
// npos, and npos + 1 wraps to 0, so the result is empty.
std::u32string Row(int row) {
    std::u32string s;
    for (int c = 0; c < ScreenColumns; ++c) s.push_back(ConsoleScreen().Cells[row - 1][c].Char);
    return s.substr(0, s.find_last_not_of(U' ') + 1);
}

TEST(ConsoleScreen, WritesWrapPastColumnEightyAndScrollPastRowTwentyFive) {
    ConsoleStartInMemory();
    ClearScreen();
    // Three characters fill columns 78 to 80 and the "d" wraps to column 1 of row 2, which leaves
    // the cursor in column 2.
    GotoCell(78, 1);
    WriteText("abcd");
    EXPECT_EQ(Row(1).substr(77), U"abc");
    EXPECT_EQ(Row(2), U"d");
    EXPECT_EQ(CursorColumn(), 2);
    GotoCell(1, 25);
    WriteText("last");
    // Ending the bottom line moves every row up by one: "last" goes to row 24, the "d" of row 2 to
    // row 1, and the cursor stays on row 25.
    EndLine();
    EXPECT_EQ(CursorRow(), 25);
    EXPECT_EQ(Row(24), U"last");
    EXPECT_EQ(Row(25), U"");
    EXPECT_EQ(Row(1), U"d") << "the top row scrolled away";
    // Each call has one coordinate just outside 1 to 80 or 1 to 25, so the cursor stays where
    // EndLine left it.
    GotoCell(81, 3);
    GotoCell(0, 3);
    GotoCell(5, 26);
    EXPECT_EQ(CursorColumn(), 1) << "off-screen cells are ignored";
    EXPECT_EQ(CursorRow(), 25);
}

// The cells of a character as the terminal gives them, and the cuts of a
// text to a width that never split one.
TEST(ConsoleScreen, CharactersTakeTheirWidths) {
    struct {
        char32_t Char;
        int Width;
    } widths[] = {
        {U'a', 1},     {0x00E9, 1},  {0x00AD, 1},  // a soft hyphen shows
        {0x0301, 0},   {0x20DD, 0},  {0x200B, 0},  {0xFEFF, 0},
        {0x65E5, 2},   {0x3042, 2},  {0xFF21, 2},  {0xAC00, 2},  {0x1F600, 2}, {0x2FFFD, 2},
        {0x2400, 1},   {0xFFFD, 1},  {0x1F1E6, 1},
    };
    for (auto& w : widths) EXPECT_EQ(GlyphWidth(w.Char), w.Width) << std::hex << static_cast<uint32_t>(w.Char);

    struct {
        std::string Text;
        size_t Width;
        size_t Cells, Start, End;  // TextWidth; FittingStart's and FittingEnd's offsets
    } cuts[] = {
        {"abc", 2, 3, 2, 1},
        {"\u65e5\u672c", 3, 4, 3, 3},            // the second wide one does not fit, either way
        {"\u65e5\u672c", 1, 4, 0, 6},
        {"cafe\u0301x", 4, 5, 6, 1},            // the mark stays with its e
        {"e\u0301\u0301", 1, 1, 5, 0},
        {"a\U0001F600b", 3, 4, 5, 1},
        {"", 3, 0, 0, 0},
    };
    for (auto& c : cuts) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(TextWidth(c.Text), c.Cells);
        EXPECT_EQ(FittingStart(c.Text, c.Width), c.Start);
        EXPECT_EQ(FittingEnd(c.Text, c.Width), c.End);
    }
}

// A wide character fills its cell and the next; a mark joins the cell
// before; writing over either half of a wide character blanks the other,
// as a terminal does.
TEST(ConsoleScreen, WideCharactersAndMarksInTheCells) {
    ConsoleStartInMemory();
    ClearScreen();
    WriteText("a\u65e5b\u0301");
    const ScreenCell* row = ConsoleScreen().Cells[0];
    EXPECT_EQ(row[1].Char, 0x65E5u);
    EXPECT_NE(row[2].Flags & CellWideRight, 0);
    EXPECT_EQ(row[3].Char, U'b');
    EXPECT_EQ(row[3].Marks[0], 0x0301u);
    EXPECT_EQ(CursorColumn(), 5);
    GotoCell(3, 1);
    WriteText("x");
    EXPECT_EQ(Row(1), U"a xb") << "the right half written over";
    EXPECT_EQ(row[2].Flags & CellWideRight, 0);
    GotoCell(1, 2);
    WriteText("\u65e5");
    GotoCell(1, 2);
    WriteText("y");
    EXPECT_EQ(ConsoleScreen().Cells[1][1].Flags & CellWideRight, 0) << "the left half written over";
    EXPECT_EQ(Row(2), U"y");
    GotoCell(80, 3);
    WriteText("\u65e5");
    EXPECT_EQ(Row(3), U"") << "a wide character never stands in the last column";
    EXPECT_EQ(ConsoleScreen().Cells[3][0].Char, 0x65E5u);
    GotoCell(1, 5);
    WriteText("\u0301z");
    EXPECT_EQ(Row(5), U"z") << "a mark with nothing before it";
}

TEST(ConsoleScreen, ColoursFollowThePcRules) {
    ConsoleStartInMemory();
    SetTextBackground(1);
    SetTextColor(3);
    EXPECT_EQ(TextAttribute, 0x13);
    // 20 is 16 + 4: the 16 becomes the blink bit 0x80, the background stays 0x10, and the colour
    // is 4, together 0x94.
    SetTextColor(20);  // blink and colour 4
    EXPECT_EQ(TextAttribute, 0x94);
    SetTextColor(14);
    EXPECT_EQ(TextAttribute, 0x1E) << "a colour below 16 turns blink off";
    // The background has three bits, so 10 is cut to 2 and does not spill into the blink bit.
    SetTextBackground(10);
    EXPECT_EQ(TextAttribute, 0x2E);
    ClearScreen();
    EXPECT_EQ(ConsoleScreen().Cells[24][79].Attribute, 0x2E);
}

TEST(ConsoleScreen, ControlAndInvalidBytesBecomeVisibleGlyphs) {
    ConsoleStartInMemory();
    ClearScreen();
    WriteText("a\x1b[31m\x07\x7f\xff" "\xc3\xa9" "\xe2\x80\xae" "\xc2\x9b" "z");
    EXPECT_EQ(Row(1), U"a\u241b[31m\u2407\u2421\uFFFD\u00e9\uFFFD\uFFFDz");
    // The bidirectional marks (LRM, RLM, ALM) beside letters that print.
    GotoCell(1, 2);
    WriteText("b\xe2\x80\x8e" "c\xe2\x80\x8f" "d\xd8\x9c" "e\xe2\x80\x90");
    EXPECT_EQ(Row(2), U"b\uFFFDc\uFFFDd\uFFFDe\u2010");
}

struct AttributeCase {
    unsigned char Attribute, Flags;
    bool Colours;
    const char* Sequence;
};

// PC colours have blue in bit 0 and red in bit 2, the terminal's the other way round. So 0x13
// turns colour 3 into 6 (36) and background 1 into 4 (44). Colours from 8 up use the 90s.
const AttributeCase AttributeCases[] = {
    {0x13, 0, true, "\x1b[0;36;44m"},    // cyan on blue
    {0x0C, 0, true, "\x1b[0;91;40m"},    // light red on black
    {0x6C, CellHighlighted, true, "\x1b[0;91;43m"},  // with colours the highlight is its colours
    {0x9E, 0, true, "\x1b[0;5;93;44m"},  // blinking yellow on blue
    {0x0F, 0, true, "\x1b[0;97;40m"},    // white on black: exact, not the terminal's
    {0x70, 0, true, "\x1b[0;30;47m"},    // black on light grey
    {0x08, 0, true, "\x1b[0;90;40m"},    // dark grey on black
    {0x17, 0, true, "\x1b[0;37;44m"},    // light grey on another background
    {0x07, 0, true, "\x1b[0m"},          // the PC's default: the terminal's own
    {0x87, 0, true, "\x1b[0;5m"},        // the same, blinking
    {0x4F, CellDefaultColours, true, "\x1b[0m"},
    {0x4F, CellUntouched, true, "\x1b[0m"},
    {0x9E, 0, false, "\x1b[0m"},         // no colour, no blink
    {0x6C, CellHighlighted, false, "\x1b[0;7m"},
    {0x07, CellHighlighted | CellDefaultColours, false, "\x1b[0;7m"},
};

TEST(ConsoleScreen, AttributesMapToSequences) {
    for (const AttributeCase& c : AttributeCases) {
        char seq[24];
        int n = AttributeSequence(c.Attribute, c.Flags, c.Colours, seq);
        EXPECT_EQ(std::string(seq, static_cast<size_t>(n)), c.Sequence)
            << std::hex << int(c.Attribute) << " flags " << int(c.Flags) << (c.Colours ? " colours" : " none");
    }
}

TEST(ConsoleScreen, TheHighlightFlipsTheAttributeAndMarksTheCell) {
    ConsoleStartInMemory();
    SetTextBackground(1);
    SetTextColor(3);
    ClearScreen();
    // The mask is XORed in: 0x13 ^ 0x7F is 0x6C, and a second flip gives 0x13 back. Bit 0x80, the
    // blink, is outside the mask.
    ToggleCellHighlight(79, 24, 0x7F);
    ToggleCellHighlight(80, 24, 0x7F);
    ToggleCellHighlight(-1, 0, 0x7F);
    EXPECT_EQ(ConsoleScreen().Cells[24][79].Attribute, 0x6C);
    EXPECT_EQ(ConsoleScreen().Cells[24][79].Flags, CellHighlighted);
    EXPECT_EQ(ConsoleScreen().Cells[0][0].Attribute, 0x13) << "off-screen is ignored";
    ToggleCellHighlight(79, 24, 0x7F);
    EXPECT_EQ(ConsoleScreen().Cells[24][79].Attribute, 0x13);
    EXPECT_EQ(ConsoleScreen().Cells[24][79].Flags, 0);
}

struct HostCase {
    bool InputTerminal, OutputTerminal;
    const char* Term;
    const char* NoColor;
    ConsoleKind Kind;
    bool RawKeys, LineKeys, Colours;
};

// An unset, empty or exactly "dumb" TERM rules out both the full terminal and raw keys; keys then
// come by line if the input is a terminal. Output to a file makes the console plain but leaves raw
// keys on. Colours depend on NO_COLOR alone.
const HostCase HostCases[] = {
    {true, true, "xterm-256color", nullptr, ConsoleKind::Terminal, true, false, true},
    {true, true, nullptr, nullptr, ConsoleKind::Plain, false, true, true},
    {true, true, "", nullptr, ConsoleKind::Plain, false, true, true},
    {true, true, "dumb", nullptr, ConsoleKind::Plain, false, true, true},
    {true, true, "dumb-ish", nullptr, ConsoleKind::Terminal, true, false, true},
    {false, true, "dumb", nullptr, ConsoleKind::Plain, false, false, true},  // keys from a pipe
    {true, false, "xterm", nullptr, ConsoleKind::Plain, true, false, true},  // output to a file
    {false, false, "xterm", nullptr, ConsoleKind::Plain, false, false, true},
    {false, true, "screen", nullptr, ConsoleKind::Terminal, false, false, true},
    {true, true, "xterm", "1", ConsoleKind::Terminal, true, false, false},
    {true, true, "xterm", "0", ConsoleKind::Terminal, true, false, false},  // anything set counts
    {true, true, "xterm", "", ConsoleKind::Terminal, true, false, true},    // empty is unset
};

TEST(ConsoleScreen, TheHostChoosesTheConsole) {
    for (const HostCase& c : HostCases) {
        ConsoleSetup setup = ChooseConsole({c.InputTerminal, c.OutputTerminal, c.Term, c.NoColor});
        // Null stands for an unset variable and must be replaced before it is appended, since a
        // std::string cannot be built from a null pointer.
        std::string what = std::string(c.InputTerminal ? "tty" : "pipe") + (c.OutputTerminal ? " > tty" : " > file") +
                           " TERM=" + (c.Term ? c.Term : "(unset)") + " NO_COLOR=" + (c.NoColor ? c.NoColor : "(unset)");
        EXPECT_EQ(setup.Kind, c.Kind) << what;
        EXPECT_EQ(setup.RawKeys, c.RawKeys) << what;
        EXPECT_EQ(setup.LineKeys, c.LineKeys) << what;
        EXPECT_EQ(setup.Colours, c.Colours) << what;
    }
}

}  // namespace
