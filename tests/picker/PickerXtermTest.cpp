// The picker of the real programs in a second, independent terminal: xterm
// at 80 x 25 on its own Xvfb display, keys and clicks as real X events
// (xterm itself makes the mouse reports), the screen read back through
// xterm's print with every cell's colours, the converted files from disk.
#include "support/ProgramRun.h"
#include "support/Requirements.h"
#include "support/XtermTerminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string Prompt = "FILENUMBER (OR NEW DIRECTORY) ?";
const std::string ModeQuestion = "(U,D,M)?";
const std::string Banner = "Anselm Q Dorwick";

constexpr int Blue = 4;
constexpr int Brown = 3;

// The row of a screen that holds text alone (trailing blanks aside), 0 if none.
int RowWith(const XtermScreen& s, const std::string& text) {
    for (int r = 1; r <= s.Rows(); ++r)
        if (s.Row(r) == text) return r;
    return 0;
}

// The first columns of a row, trailing blanks cut.
std::string RowStart(const XtermScreen& s, int row, int columns) {
    std::string text;
    for (int c = 1; c <= columns; ++c) text += s.At(c, row).Text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Entry place's cell (from 1) on a page: 4 cells of 20 columns a row, from row 2.
int CellColumn(int place) { return (place - 1) % 4 * 20 + 1; }
int CellRow(int place) { return (place - 1) / 4 + 2; }

// The places whose cells are drawn on brown, the highlight's colour.
std::vector<int> Highlighted(const XtermScreen& s) {
    std::vector<int> places;
    for (int place = 1; place <= 60; ++place)
        if (s.At(CellColumn(place), CellRow(place)).Background == Brown) places.push_back(place);
    return places;
}

class PickerXterm : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = XtermTerminal::Missing();
        SKIP_UNLESS(missing.empty(), missing);
        ASSERT_FALSE(Work.Path().empty()) << "no temporary directory";
        Here = fs::canonical(Work.Path()).string();
    }

    void MakeFiles(int count) {
        for (int i = 1; i <= count; ++i) WriteFileBytes(Work / Name(i), Unchanged(i));
    }
    static std::string Formatted(const char* format, int n) {
        char text[32];
        std::snprintf(text, sizeof text, format, n);
        return text;
    }
    static std::string Name(int n) { return Formatted("N%03d.TXT", n); }
    static std::string Unchanged(int n) { return Formatted("n%d text\n", n); }
    // Entry n as Upcase leaves it.
    static std::string Converted(int n) { return Formatted("N%d TEXT\n", n); }

    // A conversion is done once the file holds its new text.
    bool WaitContents(int n, const std::string& text) {
        return WaitUntil([&] { return ReadFileBytes(Work / Name(n)) == text; }, 5000);
    }

    bool Start(const std::vector<std::string>& argv) {
        XtermOptions options;
        options.WorkingDirectory = Work.Path();
        bool started = T.Start(argv, options);
        EXPECT_TRUE(started) << T.Failure();
        return started;
    }

    // The page is drawn and waiting: the prompt stands alone on its row,
    // with no mode question and no highlight. Each pick leaves one of them
    // until the page after the pass, so this is never the page before it;
    // keys that came before that page would be dropped.
    bool WaitPage() {
        return T.WaitFor([](const XtermScreen& s) {
            return RowWith(s, Prompt) > 0 && s.Text().find(ModeQuestion) == std::string::npos && Highlighted(s).empty();
        });
    }
    // The first page, with the mouse reports on.
    bool WaitFirstPage() { return WaitPage() && T.WaitMouseReporting(); }

    // A pick by a line typed at the prompt; the echo is awaited first.
    void TypeLine(const std::string& text) {
        T.Type(text);
        ASSERT_TRUE(T.WaitFor([&](const XtermScreen& s) { return RowWith(s, Prompt + text) > 0; })) << T.Capture();
        T.Keys({"Return"});
    }

    void LeaveThroughBanner() {
        T.Keys({"Escape"});
        ASSERT_TRUE(T.WaitForText(Banner)) << T.Capture();
        EXPECT_EQ(T.ExitStatus(), 0);
    }

    TempDir Work;  // the programs' start-up directory; outlives the terminal
    std::string Here;
    XtermTerminal T;
};

// caseconv without a mode asks it for each pick: the question shows that
// the click picked.
TEST_F(PickerXterm, LeftAndRightClicksOnEntryCellsPickThem) {
    MakeFiles(12);
    ASSERT_TRUE(Start({CASECONV_PATH}));
    ASSERT_TRUE(WaitFirstPage()) << T.Capture();
    EXPECT_EQ(T.Screen().Row(1), "           Directory Of " + Here + "/*.*");
    struct Click {
        int Button, Column, Row, Entry;
    };
    // Entry 6 on its text, entry 4 on the screen's right edge, entry 9 on
    // the first column.
    for (Click c : {Click{1, 24, 3, 6}, Click{3, 80, 2, 4}, Click{1, 1, 4, 9}, Click{3, 35, 4, 10}}) {
        SCOPED_TRACE("button " + std::to_string(c.Button) + " at " + std::to_string(c.Column) + "," +
                     std::to_string(c.Row));
        T.Click(c.Column, c.Row, c.Button);
        ASSERT_TRUE(T.WaitForText(ModeQuestion)) << T.Capture();
        T.Type("u");
        ASSERT_TRUE(WaitContents(c.Entry, Converted(c.Entry))) << T.Capture();
        ASSERT_TRUE(WaitPage()) << T.Capture();
    }
    LeaveThroughBanner();
    for (int n : {1, 5, 11})
        EXPECT_EQ(ReadFileBytes(Work / Name(n)), Unchanged(n)) << Name(n);
}

// The wheel's reports hold no button. The typed pick comes after them from
// the same xterm, so once it is done the wheel has been read.
TEST_F(PickerXterm, TheWheelPicksNothing) {
    MakeFiles(12);
    ASSERT_TRUE(Start({CASECONV_PATH, "u"}));
    ASSERT_TRUE(WaitFirstPage()) << T.Capture();
    for (int button : {4, 5, 4}) T.Click(24, 3, button);
    TypeLine("2");
    ASSERT_TRUE(WaitContents(2, Converted(2))) << T.Capture();
    ASSERT_TRUE(WaitPage()) << T.Capture();
    EXPECT_EQ(ReadFileBytes(Work / Name(6)), Unchanged(6)) << "the wheel over entry 6 picked it";
    LeaveThroughBanner();
}

TEST_F(PickerXterm, ATypedNumberPicksItsEntry) {
    MakeFiles(12);
    ASSERT_TRUE(Start({CASECONV_PATH, "u"}));
    ASSERT_TRUE(WaitPage()) << T.Capture();
    TypeLine("12");
    ASSERT_TRUE(WaitContents(12, Converted(12))) << T.Capture();
    ASSERT_TRUE(WaitPage()) << T.Capture();
    EXPECT_EQ(ReadFileBytes(Work / Name(1)), Unchanged(1));
    LeaveThroughBanner();
}

// The highlight as xterm shows it, in its cells and in the pixels of a
// screenshot: brown on the page's blue.
TEST_F(PickerXterm, ArrowsMoveTheHighlightAndEnterPicksIt) {
    MakeFiles(12);
    ASSERT_TRUE(Start({CASECONV_PATH, "u"}));
    ASSERT_TRUE(WaitPage()) << T.Capture();
    EXPECT_EQ(T.Screen().At(70, 10).Background, Blue) << "the page is blue below the prompt";
    XtermColour page = T.Pixel(70, 10);
    EXPECT_TRUE(page.Blue >= 128 && page.Red < 64 && page.Green < 64)
        << "the page's pixel is " << page.Red << "," << page.Green << "," << page.Blue;

    T.Keys({"Down"});  // the arrow that starts the highlight leaves it on the first cell
    ASSERT_TRUE(T.WaitFor([](const XtermScreen& s) { return Highlighted(s) == std::vector<int>{1}; })) << T.Capture();
    XtermColour cell = T.Pixel(15, 2);  // the blank end of entry 1's cell
    EXPECT_TRUE(cell.Red >= 128 && cell.Green >= 128 && cell.Blue < 64)
        << "the highlight's pixel is " << cell.Red << "," << cell.Green << "," << cell.Blue;
    struct Move {
        const char* Key;
        int Place;
    };
    for (Move m : {Move{"Right", 2}, Move{"Down", 6}, Move{"Left", 5}, Move{"Right", 6}}) {
        T.Keys({m.Key});
        ASSERT_TRUE(T.WaitFor([&](const XtermScreen& s) { return Highlighted(s) == std::vector<int>{m.Place}; }))
            << m.Key << " to " << m.Place << "\n" << T.Capture();
    }
    T.Keys({"Return"});
    ASSERT_TRUE(WaitContents(6, Converted(6))) << T.Capture();
    ASSERT_TRUE(WaitPage()) << T.Capture();
    EXPECT_EQ(ReadFileBytes(Work / Name(2)), Unchanged(2));
    LeaveThroughBanner();
}

// The window is made smaller and then larger by the window's own size, as a
// user drags it: xterm drops what no longer fits, so the whole page seen
// again is the program's redraw. The half-typed line survives.
TEST_F(PickerXterm, AResizeWhileThePickerIsUpRedrawsTheWholePage) {
    MakeFiles(70);
    ASSERT_TRUE(Start({CASECONV_PATH, "u"}));
    ASSERT_TRUE(WaitPage()) << T.Capture();
    T.Type("1");
    ASSERT_TRUE(T.WaitFor([](const XtermScreen& s) { return RowWith(s, Prompt + "1") > 0; })) << T.Capture();
    XtermScreen page = T.Screen();
    ASSERT_EQ(page.Rows(), 25);
    ASSERT_EQ(page.Row(2), "1 N001.TXT          2 N002.TXT          3 N003.TXT          4 N004.TXT");

    ASSERT_TRUE(T.Resize(40, 12));
    EXPECT_TRUE(T.WaitFor([&](const XtermScreen& s) {
        if (s.Rows() != 12) return false;
        for (int r = 1; r <= 12; ++r)
            if (s.Row(r) != RowStart(page, r, 40)) return false;
        return true;
    })) << "what fits of the page, at the top left\n" << T.Capture();

    ASSERT_TRUE(T.Resize(100, 30));
    EXPECT_TRUE(T.WaitFor([&](const XtermScreen& s) {
        if (s.Rows() != 30) return false;
        for (int r = 1; r <= 30; ++r)
            if (s.Row(r) != page.Row(r)) return false;
        return s.At(80, 12).Background == Blue;
    })) << "the page again, whole\n" << T.Capture();

    T.Type("2");
    T.Keys({"Return"});
    ASSERT_TRUE(WaitContents(12, Converted(12))) << "the line typed across the resizes picks 12\n" << T.Capture();
    ASSERT_TRUE(WaitPage()) << T.Capture();
    EXPECT_EQ(ReadFileBytes(Work / Name(1)), Unchanged(1));
    LeaveThroughBanner();
}

// Esc ends the run through the banner, and the shell gets its terminal
// back as it was: the same modes, and no mouse reports any more, so a
// click and a typed line reach it as the line alone.
TEST_F(PickerXterm, EscLeavesThroughTheBannerWithTheTerminalAsItWas) {
    MakeFiles(3);
    ASSERT_TRUE(Start({CASECONV_PATH, "u"}));
    ASSERT_TRUE(WaitFirstPage()) << T.Capture();
    LeaveThroughBanner();
    EXPECT_EQ(T.SttyBefore(), T.SttyAfter());
    // Once xterm has read the program's last word, it is what xterm does.
    EXPECT_TRUE(T.WaitMouseReporting(false)) << "the mouse reports were never turned off";
    T.Click(5, 2);
    T.Type("done");
    T.Keys({"Return"});
    EXPECT_EQ(T.TypedAfterExit(), "done\n") << "a report in front is the mouse left on";
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(ReadFileBytes(Work / Name(n)), Unchanged(n));
}

}  // namespace
