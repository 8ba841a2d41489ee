// The mouse services over the software driver: the cell and pixel
// conversions, the words each call hands the driver, and the driver's
// answers to the terminal's reports.
#include "mouse/MouseServices.h"
#include "platform/terminal/Console.h"
#include "platform/terminal/TerminalSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The test process has no terminal of the program's, so a reset finds no
// mouse and leaves the driver as it was: each test sets what it needs.
class MouseServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetRange(7, 0, 639);
        SetRange(8, 0, 199);
        MouseDriverReport(0, 0, 0);
        int16_t column, row;
        MouseState(column, row);  // takes any press still to be seen
    }
    static void SetRange(uint16_t function, uint16_t low, uint16_t high) {
        MouseBlock.AX = function;
        MouseBlock.CX = low;
        MouseBlock.DX = high;
        MouseDriverCall(MouseBlock);
    }
    static void MoveToPixel(uint16_t x, uint16_t y) {
        MouseBlock.AX = 4;
        MouseBlock.CX = x;
        MouseBlock.DX = y;
        MouseDriverCall(MouseBlock);
    }
    struct Cell {
        int16_t Column, Row;
        uint16_t Buttons;
    };
    static Cell State() {
        Cell c{};
        c.Buttons = MouseState(c.Column, c.Row);
        return c;
    }
};

TEST_F(MouseServicesTest, MoveToSendsTheLastPixelOfTheCellAndStateReadsItBack) {
    struct Case {
        int16_t Column, Row;
        uint16_t Cx, Dx;
    };
    for (Case c : {Case{1, 1, 7, 7}, Case{80, 25, 639, 199}, Case{10, 1, 79, 7}, Case{41, 13, 327, 103}}) {
        MouseMoveTo(c.Column, c.Row);
        EXPECT_EQ(MouseBlock.AX, 4);
        EXPECT_EQ(MouseBlock.CX, c.Cx) << c.Column;
        EXPECT_EQ(MouseBlock.DX, c.Dx) << c.Row;
        Cell got = State();
        EXPECT_EQ(got.Column, c.Column);
        EXPECT_EQ(got.Row, c.Row);
        EXPECT_EQ(got.Buttons, 0);
    }
    // Cell 0 is sent as 65535 by the same formula; the driver keeps the
    // pointer within its range.
    MouseMoveTo(0, 0);
    EXPECT_EQ(MouseBlock.CX, 65535);
    EXPECT_EQ(MouseBlock.DX, 65535);
    Cell got = State();
    EXPECT_EQ(got.Column, 1);
    EXPECT_EQ(got.Row, 1);
}

TEST_F(MouseServicesTest, StateDividesPixelsIntoCells) {
    struct Case {
        uint16_t X, Y;
        int16_t Column, Row;
    };
    for (Case c : {Case{0, 0, 1, 1}, Case{8, 16, 2, 3}, Case{639, 199, 80, 25}, Case{7, 15, 1, 2}}) {
        MoveToPixel(c.X, c.Y);
        Cell got = State();
        EXPECT_EQ(got.Column, c.Column) << c.X;
        EXPECT_EQ(got.Row, c.Row) << c.Y;
    }
}

TEST_F(MouseServicesTest, LimitsSendTheHorizontalPairFirstAndConfineThePointer) {
    MouseLimits(1, 1, 79, 25);
    // The block holds the last call: the vertical range.
    EXPECT_EQ(MouseBlock.AX, 8);
    EXPECT_EQ(MouseBlock.CX, 7);
    EXPECT_EQ(MouseBlock.DX, 199);
    // The horizontal range took 7 to 631: column 80 is out of reach.
    MouseDriverReport(79, 24, 0);
    Cell got = State();
    EXPECT_EQ(got.Column, 79);
    EXPECT_EQ(got.Row, 25);
    MouseDriverReport(0, 0, 0);
    got = State();
    EXPECT_EQ(got.Column, 1);
    EXPECT_EQ(got.Row, 1);
    MouseMoveTo(80, 1);
    EXPECT_EQ(State().Column, 79);
    // A range given high end first is the same range.
    SetRange(7, 631, 7);
    MouseDriverReport(79, 0, 0);
    EXPECT_EQ(State().Column, 79);
}

TEST_F(MouseServicesTest, RatioPassesItsValuesUnchanged) {
    MouseRatio(3, 1);
    EXPECT_EQ(MouseBlock.AX, 15);
    EXPECT_EQ(MouseBlock.CX, 3);
    EXPECT_EQ(MouseBlock.DX, 1);
}

TEST_F(MouseServicesTest, StateReportsTheButtonsHeld) {
    MouseDriverReport(4, 2, 0);
    EXPECT_EQ(State().Buttons, 0);
    MouseDriverReport(4, 2, 1 | 2);
    Cell got = State();
    EXPECT_EQ(got.Buttons, 3);
    EXPECT_EQ(got.Column, 5);
    EXPECT_EQ(got.Row, 3);
    EXPECT_EQ(State().Buttons, 3) << "held buttons stay down";
    MouseDriverReport(4, 2, 4);
    EXPECT_EQ(State().Buttons, 4) << "the middle button";
    MouseDriverReport(4, 2, 0);
    EXPECT_EQ(State().Buttons, 0);
}

TEST_F(MouseServicesTest, APressAlreadyReleasedIsSeenOnceWhereItWasMade) {
    MouseDriverReport(30, 5, 1);
    MouseDriverReport(31, 6, 0);
    Cell got = State();
    EXPECT_EQ(got.Buttons, 1);
    EXPECT_EQ(got.Column, 31);
    EXPECT_EQ(got.Row, 6);
    got = State();
    EXPECT_EQ(got.Buttons, 0);
    EXPECT_EQ(got.Column, 32) << "afterwards the pointer is where the release was";
    EXPECT_EQ(got.Row, 7);
}

TEST_F(MouseServicesTest, ResetWithoutATerminalFindsNoMouse) {
    EXPECT_EQ(MouseReset(), 0);
    EXPECT_EQ(MouseBlock.AX, 0);
}

// A reset in a real terminal: run in a child on a pseudo-terminal, whose
// output shows what was sent to the terminal.
std::string ResetInTerminal(const char* term, int& answer) {
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        setenv("TERM", term, 1);
        ConsoleStart();
        int16_t r = MouseReset();
        int16_t column, row;
        MouseState(column, row);
        std::string line = "RESET " + std::to_string(r) + " " + std::to_string(column) + " " + std::to_string(row) + "\n";
        TerminalWrite(line.data(), line.size());
        TerminalRestore();
        _exit(0);
    }
    std::string out;
    char buffer[256];
    for (;;) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the child has gone
        out.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    size_t at = out.find("RESET ");
    answer = at == std::string::npos ? 99 : std::atoi(out.c_str() + at + 6);
    return out;
}

TEST(MouseDriverTerminal, ResetInATerminalFindsAMouseAndSwitchesReportsOn) {
    int answer = 0;
    std::string out = ResetInTerminal("xterm-256color", answer);
    EXPECT_EQ(answer, -1) << out;
    size_t on = out.find("\x1b[?1000h\x1b[?1006h");
    size_t line = out.find("RESET -1 41 13");  // the pointer starts in the middle
    size_t off = out.find("\x1b[?1000l\x1b[?1006l");
    ASSERT_NE(on, std::string::npos) << out;
    ASSERT_NE(line, std::string::npos) << out;
    ASSERT_NE(off, std::string::npos) << "reporting is switched off at the end";
    EXPECT_LT(on, line);
    EXPECT_LT(line, off);
}

TEST(MouseDriverTerminal, ADumbTerminalHasNoMouse) {
    int answer = 99;
    std::string out = ResetInTerminal("dumb", answer);
    EXPECT_EQ(answer, 0) << out;
    EXPECT_EQ(out.find("\x1b[?1000h"), std::string::npos);
}

}  // namespace
