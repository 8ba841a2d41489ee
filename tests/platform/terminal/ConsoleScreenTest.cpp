#include "platform/terminal/Console.h"
#include "platform/terminal/ScreenRenderer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u32string Row(int row) {
    std::u32string s;
    for (int c = 0; c < ScreenColumns; ++c) s.push_back(ScreenMemory[row - 1][c].Char);
    return s.substr(0, s.find_last_not_of(U' ') + 1);
}

TEST(ConsoleScreen, WritesWrapPastColumnEightyAndScrollPastRowTwentyFive) {
    ConsoleStartInMemory();
    ClearScreen();
    GotoCell(78, 1);
    WriteText("abcd");
    EXPECT_EQ(Row(1).substr(77), U"abc");
    EXPECT_EQ(Row(2), U"d");
    EXPECT_EQ(CursorColumn(), 2);
    GotoCell(1, 25);
    WriteText("last");
    EndLine();
    EXPECT_EQ(CursorRow(), 25);
    EXPECT_EQ(Row(24), U"last");
    EXPECT_EQ(Row(25), U"");
    EXPECT_EQ(Row(1), U"d") << "the top row scrolled away";
    GotoCell(81, 3);
    GotoCell(0, 3);
    GotoCell(5, 26);
    EXPECT_EQ(CursorColumn(), 1) << "off-screen cells are ignored";
    EXPECT_EQ(CursorRow(), 25);
}

TEST(ConsoleScreen, ColoursFollowThePcRules) {
    ConsoleStartInMemory();
    SetTextBackground(1);
    SetTextColor(3);
    EXPECT_EQ(TextAttribute, 0x13);
    SetTextColor(20);  // blink and colour 4
    EXPECT_EQ(TextAttribute, 0x94);
    SetTextColor(14);
    EXPECT_EQ(TextAttribute, 0x1E) << "a colour below 16 turns blink off";
    SetTextBackground(10);
    EXPECT_EQ(TextAttribute, 0x2E);
    ClearScreen();
    EXPECT_EQ(ScreenMemory[24][79].Attribute, 0x2E);
}

TEST(ConsoleScreen, ControlAndInvalidBytesBecomeVisibleGlyphs) {
    ConsoleStartInMemory();
    ClearScreen();
    WriteText("a\x1b[31m\x07\x7f\xff" "\xc3\xa9" "\xe2\x80\xae" "\xc2\x9b" "z");
    EXPECT_EQ(Row(1), U"a\u241b[31m\u2407\u2421\uFFFD\u00e9\uFFFD\uFFFDz");
}

TEST(ConsoleScreen, PcColoursMapToAnsiColours) {
    char seq[32];
    struct { unsigned char Attribute; const char* Sequence; } cases[] = {
        {0x13, "\x1b[0;36;44m"},   // cyan on blue
        {0x0C, "\x1b[0;91;40m"},   // light red on black
        {0x6C, "\x1b[0;91;43m"},   // light red on brown
        {0x9E, "\x1b[0;5;93;44m"}, // blinking yellow on blue
        {0x07, "\x1b[0;37;40m"},
    };
    for (auto& c : cases) {
        int n = AttributeSequence(c.Attribute, false, seq);
        EXPECT_EQ(std::string(seq, static_cast<size_t>(n)), c.Sequence) << int(c.Attribute);
    }
    int n = AttributeSequence(0x4F, true, seq);
    EXPECT_EQ(std::string(seq, static_cast<size_t>(n)), "\x1b[0m") << "the terminal's own colours";
}

}  // namespace
