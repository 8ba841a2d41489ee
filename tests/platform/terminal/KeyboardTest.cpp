// The keyboard as the programs use it, fed through a pipe on standard
// input, so the bytes go through the real reads and the real decoder; the
// echo is read back from the in-memory screen.
#include "platform/terminal/Console.h"
#include "platform/terminal/ConsoleEnds.h"
#include "platform/terminal/Keyboard.h"
#include "platform/terminal/KeyDecoder.h"
#include "platform/terminal/TextGlyphs.h"
#include "platform/RunEnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// Write end of the pipe on descriptor 0. It stays open in this process, so a read of an empty pipe
// waits for more bytes and does not meet the end of input; tests that need the end use
// InputThatEnds.
int WriteEnd = -1;

// One write puts everything into the pipe before the test reads it, so the text must be short
// enough for the pipe to hold. A failed assertion leaves only this helper, not the calling test.
void Type(const std::string& bytes) {
    ASSERT_EQ(write(WriteEnd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Standard input as a pipe that holds bytes and then ends.
void InputThatEnds(const std::string& bytes) {
    // Called in the child of a death test, so the parent's standard input keeps its own pipe.
    // Failures abort, because SIGABRT matches none of the exits the tests expect.
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    if (write(fds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    // With the last write end closed, a read returns the bytes left and then 0, the end of input.
    // Left open, the same read would block.
    close(fds[1]);
    dup2(fds[0], 0);
    close(fds[0]);
}

// Rows count from 1 as in GotoCell, while Cells counts from 0. Trailing blanks are cut, so an
// untouched row compares equal to "".
std::string RowText(int row) {
    std::string text;
    for (int c = 0; c < ScreenColumns; ++c) {
        const ScreenCell& cell = ConsoleScreen().Cells[row - 1][c];
        if ((cell.Flags & CellWideRight) != 0) continue;  // the wide character before it
        char bytes[4];
        text.append(bytes, static_cast<size_t>(EncodeUtf8(cell.Char, bytes)));
        // Combining marks are kept beside their base character in the same cell, so they are
        // appended after it; a zero is an empty slot.
        for (char32_t mark : cell.Marks)
            if (mark != 0) text.append(bytes, static_cast<size_t>(EncodeUtf8(mark, bytes)));
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

class Keyboard : public ::testing::Test {
protected:
    // Runs once per suite, so Keyboard, LineInput and KeyboardDeathTest each get a new pipe. Tests
    // within a suite share it, and a byte left unread would reach the next test.
    static void SetUpTestSuite() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(dup2(fds[0], 0), 0);
        close(fds[0]);
        WriteEnd = fds[1];
    }
    // Each test starts on a new screen. Tests that do not call GotoCell count on the cursor being
    // at row 1, column 1.
    void SetUp() override {
        ConsoleStartInMemory();
        ConsoleEndsStart();
    }
    void TearDown() override {
        // Each test takes what it typed; nothing may be left for the next.
        EXPECT_FALSE(KeyWaiting());
    }
};

// The Up arrow has scan code 72. A peek shows both parts at once, marked 0xE0, and takes nothing;
// ReadKey then hands out 0 and 72 in two calls.
TEST_F(Keyboard, ExtendedKeyComesInTwoHalves) {
    Type("\x1b[A");
    ASSERT_TRUE(KeyWaiting());
    Keystroke k{};
    ASSERT_TRUE(PeekKeystroke(k));
    EXPECT_EQ(k.CharCode, 0xE0);
    EXPECT_EQ(k.ScanCode, 72);
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_TRUE(KeyWaiting()) << "the scan code still waits";
    EXPECT_EQ(ReadKey(), 72);
}

// ESC O P is F1, read as 0 and then 59. The DEL byte 0x7f, which terminals send for Backspace,
// arrives as 8.
TEST_F(Keyboard, FunctionKeysAndCharacters) {
    Type("\x1bOPa\r\x7f");
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(ReadKey(), 59);
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_EQ(ReadKey(), 13);
    EXPECT_EQ(ReadKey(), 8);
}

TEST_F(Keyboard, RawReadTakesAHalfReadKeyWhole) {
    Type("\x1b[B\x1b[6~x");
    EXPECT_EQ(ReadKey(), 0);
    // ReadKey has already given out the 0 of the Down arrow. The raw read returns the rest as one
    // keystroke with CharCode 0, not 0xE0, and the next extended key is whole again.
    Keystroke k = ReadKeystroke();  // the half that waits
    EXPECT_EQ(k.CharCode, 0);
    EXPECT_EQ(k.ScanCode, 80);
    k = ReadKeystroke();
    EXPECT_EQ(k.CharCode, 0xE0);
    EXPECT_EQ(k.ScanCode, 81);
    EXPECT_EQ(ReadKeystroke().CharCode, 'x');
}

TEST_F(Keyboard, LoneEscArrivesAfterItsPause) {
    Type("\x1b");
    auto start = SteadyClock::now();
    EXPECT_EQ(ReadKey(), 27);
    // A lone ESC may be the start of a sequence, so it is held until the timeout has passed. The
    // bound accepts a wait up to 5 ms short.
    EXPECT_GE(SteadyClock::now() - start, std::chrono::milliseconds(EscapeTimeoutMs - 5));
}

TEST_F(Keyboard, MouseReportsNeverArriveAsKeys) {
    // A press and a release in the SGR form, then the older form, whose three bytes after ESC [ M
    // are space, # and $. If one of them leaked out as a key, ReadKey would return it before z.
    Type("\x1b[<0;5;5M\x1b[<0;5;5m\x1b[M #$z");
    EXPECT_EQ(ReadKey(), 'z');
}

TEST_F(Keyboard, IdlePollingSleeps) {
    int polls = 0;
    // Fewer than 40 polls in 300 ms means that KeyWaiting itself blocks for more than 7.5 ms on
    // average when no key is there.
    auto end = SteadyClock::now() + 300ms;
    while (SteadyClock::now() < end) {
        EXPECT_FALSE(KeyWaiting());
        ++polls;
    }
    // A loop of polls that never blocked would run millions of times.
    EXPECT_LT(polls, 40);
    Type("k");
    EXPECT_TRUE(KeyWaiting()) << "a key is seen at the next poll";
    EXPECT_EQ(ReadKey(), 'k');
}

// The key is in the pipe before the delay starts, so a wait that woke on input would end too
// early, and one that swallowed input would lose the k.
TEST_F(Keyboard, DelayWaitsAndKeepsTypedKeys) {
    Type("k");
    auto start = SteadyClock::now();
    DelayMs(120);
    EXPECT_GE(SteadyClock::now() - start, 120ms);
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(ReadKey(), 'k');
}

// Line input.
struct LineCase {
    // Must stay unique after the test name generator has turned other characters into underscores,
    // as gtest rejects duplicate names.
    const char* Name;
    std::string Typed;
    int Max;
    // Differs from Echo for invalid UTF-8: a lone 0xc3 is stored as typed but shown as U+FFFD.
    std::string Line;
    std::string Echo;  // row 1 afterwards
};
// A case shows by its name in test listings.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.Name; }

// Literals are split where a hex escape meets a hex digit, since "\x7fc" would be read as one
// escape. In "limit then backspace" the line stops at abcde and drops f and g; the backspace
// leaves abcd, x fits and y is dropped.
const LineCase LineCases[] = {
    {"plain", "abc\r", 255, "abc", "abc"},
    {"LF ends too", "abc\n", 255, "abc", "abc"},
    {"empty", "\r", 255, "", ""},
    {"backspace", "ab\x7f" "c\r", 255, "ac", "ac"},
    {"BS byte", "ab\x08\x08x\r", 255, "x", "x"},
    {"backspace on empty", "\x7f\x7f" "a\r", 255, "a", "a"},
    {"limit", "abcdefg\r", 5, "abcde", "abcde"},
    {"limit 0", "abc\r", 0, "", ""},
    {"limit then backspace", "abcdefg\x7fxy\r", 5, "abcdx", "abcdx"},
    {"controls and extended keys do nothing", "a\x01\x1b[A\x1bOP\tb\x1b[<0;1;1Mc\r", 255, "abc", "abc"},
    {"tilde and space", "~ a\r", 255, "~ a", "~ a"},
    {"UTF-8 character", "Donn\xc3\xa9" "es\r", 255, "Donn\xc3\xa9" "es", "Donn\xc3\xa9" "es"},
    {"backspace erases a whole character", "Donn\xc3\xa9\x7f" "e\r", 255, "Donne", "Donne"},
    {"four-byte character", "\xf0\x9f\x98\x80!\r", 255, "\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!"},
    {"backspace erases both cells of a wide character", "\xe6\x97\xa5\xe6\x9c\xac\x7f" "x\r", 255, "\xe6\x97\xa5" "x",
     "\xe6\x97\xa5" "x"},
    {"backspace erases a mark and keeps its letter", "ae\xcc\x81\x7f" "x\r", 255, "aex", "aex"},
    {"character that does not fit", "abcd\xc3\xa9" "e\r", 5, "abcde", "abcde"},
    {"stray byte stands alone", "a\xff" "b\x7f\x7f" "c\r", 255, "ac", "ac"},
    {"unfinished character stands alone", "a\xc3" "b\r", 255, "a\xc3" "b", "a\xef\xbf\xbd" "b"},
};

// Takes the pipe and screen from Keyboard and adds one table row per test.
class LineInput : public Keyboard, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineInput, EditsEchoesAndLimits) {
    const LineCase& c = GetParam();
    Type(c.Typed);
    TextString line;
    ReadLine(line, c.Max);
    EXPECT_EQ(View(line), c.Line);
    EXPECT_EQ(RowText(1), c.Echo);
    EXPECT_EQ(CursorColumn(), 1) << "Enter ends the row";
    EXPECT_EQ(CursorRow(), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineInput, ::testing::ValuesIn(LineCases),
                         [](const ::testing::TestParamInfo<LineCase>& row) {
                             std::string name;
                             // gtest allows only letters, digits and underscores here, so "LF ends
                             // too" becomes LF_ends_too. The cast matters because isalnum is
                             // undefined for negative char values.
                             for (const char* p = row.param.Name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST_F(Keyboard, LineEchoesAtTheCursorInTheTextColours) {
    SetTextBackground(1);
    SetTextColor(3);
    GotoCell(10, 4);
    WriteText("FILENUMBER ?");
    Type("12\r");
    TextString line;
    ReadLine(line, 255);
    EXPECT_EQ(View(line), "12");
    EXPECT_EQ(RowText(4), "         FILENUMBER ?12");
    // The 12-character prompt fills columns 10 to 21, so the first digit stands in column 22,
    // index 21. Attribute 0x13 holds background 1 in the high four bits and colour 3 in the low
    // four.
    EXPECT_EQ(ConsoleScreen().Cells[3][21].Attribute, 0x13);
    EXPECT_EQ(CursorRow(), 5);
}

// A clock on which the Esc timeout has always just run out: bytes that end
// one read are settled before the next read.
int64_t LeapingClock() {
    static int64_t now = 0;
    return now += EscapeTimeoutMs;
}

// Waits until the reader has taken every byte typed so far.
void WaitInputTaken() {
    // FIONREAD reports the bytes still unread in the pipe; the wait ends at zero, or if the call
    // fails.
    int left = 0;
    while (ioctl(STDIN_FILENO, FIONREAD, &left) == 0 && left > 0) std::this_thread::sleep_for(1ms);
}

TEST_F(Keyboard, EscErasesTheWholeLine) {
    GotoCell(3, 1);
    WriteText(">");
    // The ESC is a key of its own, not the start of Alt+d, when its read
    // ends with it and the time runs out before the next.
    KeyboardUseClock(LeapingClock);
    // ReadLine blocks this thread, so a second one types. It waits between its two writes so that
    // ESC and d cannot arrive in one read.
    std::thread typist([] {
        Type("ab\xc3\xa9" "c\x1b");
        WaitInputTaken();
        Type("de\r");
    });
    TextString line;
    ReadLine(line, 255);
    typist.join();
    // The clock outlasts the test unless it is reset, and other tests measure the real Esc pause.
    KeyboardUseClock(nullptr);
    EXPECT_EQ(View(line), "de");
    // Esc erases back to where the input began, so the prompt before it stays.
    EXPECT_EQ(RowText(1), "  >de");
}

// From column 78, a, b and c fill the row and d wraps to row 2. The first backspace erases d, the
// second must climb back to column 80 to erase c.
TEST_F(Keyboard, BackspaceStepsBackOverTheRowEnd) {
    GotoCell(78, 1);
    Type("abcd\x7f\x7f\r");
    TextString line;
    ReadLine(line, 255);
    EXPECT_EQ(View(line), "ab");
    EXPECT_EQ(RowText(1), std::string(77, ' ') + "ab");
    EXPECT_EQ(RowText(2), "");
}

// Eighty x fill row 25, and the wrap scrolls them to row 24 with twenty below. Enter scrolls once
// more, which gives rows 23 and 24. The Up arrow adds nothing.
TEST_F(Keyboard, LongLineWrapsAndScrolls) {
    GotoCell(1, 25);
    std::string typed(100, 'x');
    Type(typed + "\x1b[A\r");
    TextString line;
    ReadLine(line, 255);
    EXPECT_EQ(View(line), typed);
    EXPECT_EQ(RowText(23), std::string(80, 'x'));
    EXPECT_EQ(RowText(24), std::string(20, 'x'));
    EXPECT_EQ(CursorRow(), 25);
}

TEST_F(Keyboard, QueuedAndPeekedKeysComeFirst) {
    Type("7");
    Keystroke k{};
    // The peek moves the 7 out of the pipe into the keyboard's queue, so ReadLine must empty the
    // queue before it reads the 5. The 7 is echoed only then.
    ASSERT_TRUE(PeekKeystroke(k));
    EXPECT_EQ(k.CharCode, '7');
    Type("5\r");
    TextString line;
    ReadLine(line, 255);
    EXPECT_EQ(View(line), "75");
    EXPECT_EQ(RowText(1), "75");
}

// A lone LF also ends a line, so if the LF after CR counted separately, the second ReadLine would
// return an empty line.
TEST_F(Keyboard, CrLfIsOneEnter) {
    Type("ab\r\ncd\r");
    TextString line;
    ReadLine(line, 255);
    EXPECT_EQ(View(line), "ab");
    ReadLine(line, 255);
    EXPECT_EQ(View(line), "cd");
}

TEST_F(Keyboard, PendingErrorMakesReadsDoNothing) {
    Type("abc\r");
    HoldConsoleIo(true);
    TextString line;
    // The old text shows that a held ReadLine empties the line and does not merely leave it alone.
    Assign(line, "old");
    ReadLine(line, 255);
    EXPECT_EQ(View(line), "");
    EXPECT_FALSE(KeyWaiting());
    Keystroke k{};
    EXPECT_FALSE(PeekKeystroke(k));
    HoldConsoleIo(false);
    ReadLine(line, 255);
    EXPECT_EQ(View(line), "abc") << "the keys stayed queued";
}

// The ends of input. Each runs in a child process, over its own input.
using KeyboardDeathTest = Keyboard;

TEST_F(KeyboardDeathTest, EndOfInputEndsAWaitLikeCtrlC) {
    // The third ReadKey finds the end and leaves with 255; if it returned, the child would exit
    // with 0 and fail.
    EXPECT_EXIT(
        {
            InputThatEnds("ab");
            ReadKey();
            ReadKey();
            ReadKey();
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "");
    // A line cut off before Enter is not returned: the run ends inside ReadLine.
    EXPECT_EXIT(
        {
            InputThatEnds("ab");
            TextString line;
            ReadLine(line, 255);
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "");
}

TEST_F(KeyboardDeathTest, EndOfInputLetsADrainFinish) {
    // Typed-ahead keys are dropped, the drain sees "none" and goes on.
    EXPECT_EXIT(
        {
            InputThatEnds("x\x1b[A");
            int taken = 0;
            while (KeyWaiting()) {
                // The three reads are x, then 0 and 72 for the Up arrow.
                ReadKey();
                ++taken;
            }
            std::exit(taken == 3 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Asking again with nothing taken is a wait that could never end.
    EXPECT_EXIT(
        {
            InputThatEnds("");
            KeyWaiting();
            KeyWaiting();
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "");
}

TEST_F(KeyboardDeathTest, CtrlCByteIsTheBreak) {
    // Keys before the break are still delivered, and the third read dies of it. KilledBySignal
    // asks for a real death by SIGINT; an exit code of 130 would not pass.
    EXPECT_EXIT(
        {
            InputThatEnds("ab\x03" "cd");
            if (ReadKey() != 'a' || ReadKey() != 'b') std::exit(1);
            ReadKey();
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
    // A poll alone, without a read, acts on the break too.
    EXPECT_EXIT(
        {
            InputThatEnds("\x03");
            KeyWaiting();
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

// No byte can follow to complete a sequence, so the held ESC is delivered as 27 before the end of
// input takes effect.
TEST_F(KeyboardDeathTest, LoneEscAtTheEndOfInputIsStillEsc) {
    EXPECT_EXIT(
        {
            InputThatEnds("\x1b");
            std::exit(ReadKey() == 27 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
