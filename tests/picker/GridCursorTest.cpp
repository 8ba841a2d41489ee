// The grid cursor on the in-memory screen, with its keys typed through the
// real keyboard decoder: standard input is a pipe that the test writes.
#include "picker/GridCursor.h"
#include "platform/terminal/Console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Tests the selection cursor by running GridSelect on the test's own thread while a second thread
// plays the user. The fixture replaces standard input with a pipe and draws to an in-memory
// console; Drive types a key into the pipe, then polls the screen's attributes until the highlight
// stands where that step expects it. The screen is thus the only signal between the two threads.
// ToggleHighlight is also tested directly, without any keys.
constexpr uint8_t PageColours = 0x13;  // cyan on blue
// This is 0x13 with its low seven bits flipped, so flipping them again restores the page colours.
constexpr uint8_t Highlighted = 0x6C;  // light red on brown

const std::string Up = "\x1b[A", Down = "\x1b[B", Right = "\x1b[C", Left = "\x1b[D";
// Esc is also the first byte of every arrow sequence. It is typed only as the last key, so no
// later byte can turn it into an arrow.
const std::string Enter = "\r", Esc = "\x1b";

class GridCursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConsoleStartInMemory();
        SetTextBackground(1);
        SetTextColor(3);
        ClearScreen();
        WriteText("1 A.TXT");
        // The original input is kept under another number, because dup2 below closes descriptor 0.
        SavedInput = dup(STDIN_FILENO);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        dup2(ends[0], STDIN_FILENO);
        close(ends[0]);
        Keys = ends[1];
        // The default action of the alarm signal ends the process, so TearDown cancels it first.
        alarm(60);  // a key that never comes must not hang the suite
    }
    void TearDown() override {
        alarm(0);
        close(Keys);
        dup2(SavedInput, STDIN_FILENO);
        close(SavedInput);
    }

    void Type(const std::string& bytes) { ASSERT_EQ(write(Keys, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

    // The highlight shows on exactly one cell (column 0-60, list row), or
    // on none when row is 0.
    static bool HighlightAt(int column, int row) {
        for (int r = 0; r < ScreenRows; ++r)
            for (int c = 0; c < ScreenColumns; ++c) {
                // A cell is 20 columns wide, so column 60 covers 60 to 79. With row 0 no cell
                // counts as inside, and the whole screen must show the page colours.
                bool inside = row > 0 && r == row && c >= column && c < column + 20;
                // The grid changes attributes on the other thread while this one reads them, hence
                // the atomic load.
                uint8_t attribute = __atomic_load_n(&ConsoleScreen().Cells[r][c].Attribute, __ATOMIC_ACQUIRE);
                if (attribute != (inside ? Highlighted : PageColours)) return false;
            }
        return true;
    }
    static bool WaitHighlight(int column, int row) {
        // 400 tries of 5 ms give about two seconds before giving up.
        for (int i = 0; i < 400; ++i) {
            if (HighlightAt(column, row)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    struct Step {
        std::string Key;
        int Column, Row;  // where the highlight stands afterwards
    };
    // Runs the grid: the first key starts it (and is dropped), each step
    // is typed once the screen shows the one before, the last key ends it.
    void Drive(int entries, const std::vector<Step>& steps, const std::string& last, int16_t& column, int16_t& row) {
        Type(Down);
        // The driver only collects its failures; they are read after join, so the vector needs no
        // lock.
        std::vector<std::string> failures;
        std::thread driver([&] {
            if (!WaitHighlight(0, 1)) failures.push_back("the grid does not start on the first cell");
            for (const Step& s : steps) {
                Type(s.Key);
                if (!WaitHighlight(s.Column, s.Row))
                    failures.push_back("after a key the highlight is not at " + std::to_string(s.Column) + "," + std::to_string(s.Row));
            }
            // Sent even after a failed step, because GridSelect would otherwise keep waiting and
            // join would never be reached.
            Type(last);
        });
        // 55 is neither a cell's column nor a list row, so a result that was never written is
        // noticed.
        column = 55;
        row = 55;
        GridSelect(column, row, static_cast<int16_t>(entries));
        driver.join();
        for (const std::string& f : failures) ADD_FAILURE() << f;
    }

    int SavedInput = -1;
    int Keys = -1;
};

TEST_F(GridCursorTest, ArrowsMoveAndWrapOnAFullPage) {
    int16_t column, row;
    Drive(60,
          {{Up, 0, 15}, {Down, 0, 1}, {Down, 0, 2}, {Left, 60, 2}, {Right, 0, 2}, {Right, 20, 2}, {Right, 40, 2},
           {Down, 40, 3}, {"7", 40, 3}, {"x", 40, 3}, {"\x1b[H", 40, 3}},
          Enter, column, row);
    // Four cells to a row: (3 - 1) * 4 + 40 / 20 + 1 = 11.
    EXPECT_EQ(column, 40);
    EXPECT_EQ(row, 3);  // entry 11 on page 0
    EXPECT_TRUE(HighlightAt(0, 0)) << "Enter takes the highlight off";
    EXPECT_EQ(ConsoleScreen().Cells[0][0].Char, U'1') << "characters stay";
    EXPECT_EQ(ConsoleScreen().Cells[0][2].Char, U'A');
}

TEST_F(GridCursorTest, RowsFollowTheEntriesOfThePage) {
    struct Case {
        int Entries;
        std::vector<Step> Steps;
        int Column, Row;
    };
    // The rows are the entries divided by four, rounded up, and at least one: 5 entries give 2
    // rows, 15 give 4, and 0 gives 1. Columns are not limited, so with 15 entries the cursor still
    // reaches the empty sixteenth cell.
    const std::vector<Case> cases = {
        {1, {{Up, 0, 1}, {Down, 0, 1}, {Right, 20, 1}, {Right, 40, 1}, {Right, 60, 1}, {Right, 0, 1}}, 0, 1},
        {4, {{Down, 0, 1}, {Left, 60, 1}}, 60, 1},
        {0, {{Up, 0, 1}, {Left, 60, 1}}, 60, 1},
        {5, {{Up, 0, 2}, {Right, 20, 2}, {Down, 20, 1}, {Down, 20, 2}}, 20, 2},
        {15, {{Up, 0, 4}, {Right, 20, 4}, {Right, 40, 4}, {Right, 60, 4}}, 60, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("entries " + std::to_string(c.Entries));
        int16_t column, row;
        // All cases share one screen. Each ends with Enter, which removes the highlight, so the
        // next starts on a plain page.
        Drive(c.Entries, c.Steps, Enter, column, row);
        EXPECT_EQ(column, c.Column);
        EXPECT_EQ(row, c.Row);
    }
}

TEST_F(GridCursorTest, EscCancelsWithTheCellStillHighlighted) {
    int16_t column, row;
    Drive(60, {{Right, 20, 1}, {Down, 20, 2}}, Esc, column, row);
    // Only the row reports the cancel; the column keeps its last place.
    EXPECT_EQ(row, GridCancelled);
    EXPECT_EQ(column, 20);
    EXPECT_TRUE(HighlightAt(20, 2));
}

TEST(ToggleHighlight, FlipsTwentyAttributesAndTwiceRestoresThem) {
    ConsoleStartInMemory();
    SetTextBackground(1);
    SetTextColor(3);
    ClearScreen();
    // GotoCell counts from 1, while ToggleHighlight and Cells count from 0, so 61,25 here is
    // column 60 of row 24 below.
    GotoCell(61, 25);
    WriteText("right edge");
    ToggleHighlight(60, 24, HighlightMask);
    for (int c = 0; c < ScreenColumns; ++c) EXPECT_EQ(ConsoleScreen().Cells[24][c].Attribute, c >= 60 ? Highlighted : PageColours) << c;
    EXPECT_EQ(ConsoleScreen().Cells[24][60].Char, U'r');
    ToggleHighlight(60, 24, HighlightMask);
    for (int c = 0; c < ScreenColumns; ++c) EXPECT_EQ(ConsoleScreen().Cells[24][c].Attribute, PageColours);
    ToggleHighlight(70, 3, 0x80);  // a cell reaching past the right edge stops there
    EXPECT_EQ(ConsoleScreen().Cells[3][79].Attribute, PageColours ^ 0x80);
    // This cell follows column 79 of row 3 in memory, where an overrun would land.
    EXPECT_EQ(ConsoleScreen().Cells[4][0].Attribute, PageColours);
}

}  // namespace
