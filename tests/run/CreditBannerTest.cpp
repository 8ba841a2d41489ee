/*
 * Draws the credits over an in-memory console already filled with coloured text, then compares the
 * cells, the cursor and the current colour with what the banner should leave.
 */
#include "run/CreditBanner.h"
#include "platform/terminal/Console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Rows count from 1, cells from 0. For a blank row find_last_not_of gives npos, and npos + 1 wraps
// to 0, so the result is empty.
std::string RowText(int row) {
    std::string s;
    for (int c = 0; c < ScreenColumns; ++c) s.push_back(static_cast<char>(ConsoleScreen().Cells[row - 1][c].Char));
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST(CreditBanner, FillsRowsOneToEightOfAClearedScreen) {
    ConsoleStartInMemory();
    // Colours unlike the expected ones and 30 * 47 = 1410 characters, over 17 rows of 80, make
    // leftovers show in the checks below.
    SetTextBackground(1);
    SetTextColor(3);
    for (int i = 0; i < 30; ++i) WriteText("picker page text that the banner must wipe out ");
    DrawCredits();

    const char* rows[] = {
        "                         A vQOZomatic release",
        "", "",
        "Anselm Q Dorwick",
        "Quorvel,ZX",
        "",
        "***********************************************************************",
        "", "",
    };
    for (int r = 1; r <= 9; ++r) EXPECT_EQ(RowText(r), rows[r - 1]) << "row " << r;
    for (int r = 10; r <= 25; ++r) EXPECT_EQ(RowText(r), "") << "row " << r;
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 9);

    // The colours of each piece, all on black (the leading blanks are part of
    // the first piece); the rest of the screen light grey.
    struct { int Row, From, To; uint8_t Attribute; } spans[] = {
        {1, 1, 28, 0x0C}, {1, 29, 31, 0x0E}, {1, 32, 45, 0x0C},
        {1, 46, 80, 0x07}, {4, 1, 16, 0x09}, {5, 1, 10, 0x09}, {7, 1, 71, 0x0F}, {7, 72, 80, 0x07},
    };
    for (auto& s : spans)
        for (int c = s.From; c <= s.To; ++c)
            EXPECT_EQ(ConsoleScreen().Cells[s.Row - 1][c - 1].Attribute, s.Attribute) << "row " << s.Row << " column " << c;
    // Text written later must not take on the banner's last colour.
    EXPECT_EQ(TextAttribute, 0x07);
}

}  // namespace
