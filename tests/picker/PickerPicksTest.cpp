// Files picked in the picker in a real terminal, by number, arrows and
// mouse reports sent as raw SGR bytes, and converted as the converted files
// read from disk show: a link's file, the Mixedcase state from file to
// file, and input that ends at the mode question.
#include "picker/PickerTerminal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

TEST_F(PickerTerminal, ClicksInsideThePageCellsPickAndOutsidePickNothing) {
    MakeFiles(".", 798);  // the last page, 781 to 798, ends in a half row
    TmuxOptions options;
    options.Recorded = true;  // a click that picks nothing draws the same page again
    ASSERT_TRUE(Start({CASECONV_PATH}, options));
    int drawn = 0;
    ASSERT_TRUE(NextPageDrawn(T, drawn)) << T.Capture();
    // Entry 6: row 3, columns 21 to 40; its text is clicked.
    T.SendBytes(Click(24, 3));
    AnswerMode("u");
    ASSERT_TRUE(NextPageDrawn(T, drawn)) << T.Capture();
    EXPECT_EQ(Contents("N006.TXT"), "N6 TEXT\n");
    // The header, the gap under it, the lines under the list, the prompt.
    for (auto [column, row] : {std::pair{5, 1}, std::pair{70, 1}, std::pair{5, 17}, std::pair{45, 18}, std::pair{10, 19}, std::pair{3, 25}}) {
        T.SendBytes(Click(column, row));
        ASSERT_TRUE(NextPageDrawn(T, drawn)) << "a click at " << column << "," << row << " picked\n" << T.Capture();
    }
    // The right edge belongs to the fourth cell.
    T.SendBytes(Click(80, 2));
    AnswerMode("u");
    ASSERT_TRUE(NextPageDrawn(T, drawn)) << T.Capture();
    EXPECT_EQ(Contents("N004.TXT"), "N4 TEXT\n");

    for (int page = 1; page <= 13; ++page) {
        T.SendKeys({"PageDown"});
        ASSERT_TRUE(NextPageDrawn(T, drawn)) << page;
        EXPECT_EQ(CellText(T.Capture(), 1), Entry(page * 60 + 1));
    }
    // Row 6 holds 797 and 798; its other two cells are empty.
    for (auto [column, row] : {std::pair{50, 6}, std::pair{70, 6}, std::pair{5, 7}}) {
        T.SendBytes(Click(column, row));
        ASSERT_TRUE(NextPageDrawn(T, drawn)) << "a click at " << column << "," << row << " picked\n" << T.Capture();
        EXPECT_EQ(CellText(T.Capture(), 1), "781 N781.TXT");
    }
    T.SendBytes(Click(25, 6));
    AnswerMode("u");
    // After a pass the picker starts again on page 0.
    ASSERT_TRUE(NextPageDrawn(T, drawn)) << T.Capture();
    EXPECT_EQ(CellText(T.Capture(), 1), "1 N001.TXT");
    EXPECT_EQ(Contents("N798.TXT"), "N798 TEXT\n");
    LeaveThroughBanner();
    EXPECT_EQ(Contents("N005.TXT"), "n5 text\n");
    EXPECT_EQ(Contents("N797.TXT"), "n797 text\n");
    EXPECT_EQ(PagesDrawn(T), drawn) << "every page drawn was waited for";
}

// The whole road as a user takes it: a number, the arrows, a click, three
// files converted in one run, out through the banner.
TEST_F(PickerTerminal, PickByNumberArrowsAndClickThenLeave) {
    MakeFile("ALPHA.TXT", "alpha one\n");
    MakeFile("BETA.TXT", "Beta Two\n");
    MakeFile("GAMMA.TXT", "gamma three\n");
    MakeFile("DELTA.TXT", "delta four\n");
    MakeFile("PHOTO.GIF", "gif");
    ASSERT_TRUE(Start({CASECONV_PATH}));
    ASSERT_TRUE(WaitPage());
    std::string s = T.Capture();
    EXPECT_EQ(RowOf(s, 1), DirectoryHeader(Work + "/*.*"));
    EXPECT_EQ(RowOf(s, 2), "1 ALPHA.TXT         2 BETA.TXT          3 DELTA.TXT         4 GAMMA.TXT");
    EXPECT_EQ(RowOf(s, 3), CursorUpLine);
    EXPECT_EQ(RowOf(s, 4), Prompt);

    // By number; a key that is no mode asks again.
    TypeLine("2");
    AnswerMode("x");
    ASSERT_TRUE(T.WaitFor([](const std::string& x) { return x.find(ModeQuestion + "\n" + ModeQuestion) != std::string::npos; }));
    EXPECT_NE(T.Capture().find("Upcase, Downcase, or Mixedcase"), std::string::npos);
    T.SendLiteral("u");
    ASSERT_TRUE(WaitPage());
    EXPECT_EQ(Contents("BETA.TXT"), "BETA TWO\n");

    // The grid: the arrow that starts it does not move it; Esc leaves it.
    T.SendKeys({"Down"});
    ASSERT_TRUE(T.WaitFor([&](const std::string&) {
        std::string row = Rows(T.Capture(true))[1];
        return row.find("\x1b[91m") != std::string::npos && row.find("\x1b[43m") != std::string::npos;
    })) << "light red on brown on the first cell";
    std::string row2 = Rows(T.Capture(true))[1];
    EXPECT_LT(row2.find("\x1b[91m"), row2.find("ALPHA")) << row2;
    EXPECT_GT(row2.find("\x1b[36m"), row2.find("ALPHA")) << "the second cell is not highlighted";
    T.SendKeys({"Escape"});
    ASSERT_TRUE(T.WaitFor([&](const std::string&) { return Rows(T.Capture(true))[1].find("\x1b[91m") == std::string::npos; }));
    ASSERT_TRUE(WaitPage());

    // Right twice to the third cell, Enter.
    T.SendKeys({"Up"});
    ASSERT_TRUE(T.WaitFor([&](const std::string&) { return Rows(T.Capture(true))[1].find("\x1b[91m") != std::string::npos; }));
    T.SendKeys({"Right"});
    T.SendKeys({"Right"});
    ASSERT_TRUE(T.WaitFor([&](const std::string&) {
        std::string row = Rows(T.Capture(true))[1];
        size_t red = row.find("\x1b[91m");
        return red != std::string::npos && red > row.find("BETA") && red < row.find("DELTA");
    })) << Rows(T.Capture(true))[1];
    T.SendKeys({"Enter"});
    AnswerMode("d");
    ASSERT_TRUE(WaitPage());
    EXPECT_EQ(Contents("DELTA.TXT"), "delta four\n");

    // A click on GAMMA, Mixedcase.
    T.SendBytes(Click(66, 2));
    AnswerMode("m");
    ASSERT_TRUE(WaitPage());
    EXPECT_EQ(Contents("GAMMA.TXT"), "Gamma Three\n");

    LeaveThroughBanner();
    EXPECT_EQ(Contents("ALPHA.TXT"), "alpha one\n");
    EXPECT_FALSE(ScratchLeftIn(fs::path(Work)));
    EXPECT_EQ(T.SttyBefore(), T.SttyAfter());
}

// A link to a file is listed and picked like the file; the file it ends
// in is converted, in place or as the copy of a file of another directory,
// and the link stays as it was.
TEST_F(PickerTerminal, APickedLinkConvertsTheFileItEndsIn) {
    MakeFile("ALONE.TXT", "alone\n");
    MakeFile("DATA/REAL.TXT", "real text\n");
    MakeFile("SRC/LINK.TXT", "from src\n");
    fs::create_symlink("DATA/REAL.TXT", fs::path(Work) / "LINK.TXT");
    fs::create_directory_symlink("DATA", fs::path(Work) / "DIRLINK");
    fs::create_symlink("MISSING.TXT", fs::path(Work) / "GONE.TXT");
    struct stat link;
    ASSERT_EQ(lstat((Work + "/LINK.TXT").c_str(), &link), 0);
    ASSERT_TRUE(Start({CASECONV_PATH, "u"}));
    ASSERT_TRUE(WaitPage());
    EXPECT_EQ(T.Row(2), "1 ALONE.TXT         2 LINK.TXT") << "links to anything but a file are not listed";
    TypeLine("2");
    ASSERT_TRUE(WaitPage());
    EXPECT_EQ(Contents("DATA/REAL.TXT"), "REAL TEXT\n");
    TypeLine("SRC");
    ASSERT_TRUE(WaitPage([&](const std::string& s) { return RowOf(s, 1).find("/SRC/*.*") != std::string::npos; }));
    TypeLine("1");
    ASSERT_TRUE(WaitPage());
    EXPECT_EQ(Contents("DATA/REAL.TXT"), "FROM SRC\n");
    LeaveThroughBanner();
    EXPECT_EQ(Contents("SRC/LINK.TXT"), "from src\n");
    struct stat after;
    ASSERT_EQ(lstat((Work + "/LINK.TXT").c_str(), &after), 0);
    EXPECT_TRUE(S_ISLNK(after.st_mode));
    EXPECT_EQ(after.st_ino, link.st_ino);
    EXPECT_EQ(fs::read_symlink(fs::path(Work) / "LINK.TXT"), "DATA/REAL.TXT");
    EXPECT_FALSE(ScratchLeftIn(fs::path(Work)));
    EXPECT_FALSE(ScratchLeftIn(fs::path(Work) / "DATA"));
}

TEST_F(PickerTerminal, TheMixedcaseStateCarriesFromFileToFile) {
    MakeFile("A.TXT", "xyz abc");  // ends inside a word, no line end
    MakeFile("B.TXT", "def ghi\n");
    MakeFile("C.TXT", "\njkl\n");
    ASSERT_TRUE(Start({CASECONV_PATH, "m"}));
    ASSERT_TRUE(WaitPage());
    for (std::string pick : {"1", "2", "3"}) {
        TypeLine(pick);
        ASSERT_TRUE(WaitPage());
    }
    LeaveThroughBanner();
    EXPECT_EQ(Contents("A.TXT"), "Xyz Abc");
    EXPECT_EQ(Contents("B.TXT"), "def Ghi\n") << "the first letter goes on the word before";
    EXPECT_EQ(Contents("C.TXT"), "\nJkl\n");
}

// The end of keyboard input at the mode question ends the run as Ctrl-C
// does, and the pass's new file goes with it.
TEST_F(PickerTerminal, InputEndingAtTheModeQuestionLeavesNoFileBehind) {
    MakeFile("HERE.TXT", "here\n");
    MakeFile("DOCS/AWAY.TXT", "away\n");
    for (std::string directory : {"", "DOCS"}) {
        SCOPED_TRACE(directory.empty() ? "in place" : "a new copy");
        TmuxTerminal t;
        TmuxOptions options;
        options.WorkingDirectory = Work;
        options.PipedInput = true;
        ASSERT_TRUE(t.Start({CASECONV_PATH}, options));
        t.WriteInput("");  // the program's start waits for the pipe's writer
        ASSERT_TRUE(t.WaitForText(Prompt));
        if (!directory.empty()) {
            t.WriteInput(directory + "\r");
            ASSERT_TRUE(t.WaitForText("DOCS/*.*"));
            ASSERT_TRUE(t.WaitForText(Prompt));
        }
        t.WriteInput("1\r");
        ASSERT_TRUE(t.WaitForText(ModeQuestion));
        t.CloseInput();
        EXPECT_EQ(t.ExitStatus(), 255);
        EXPECT_NE(t.Capture().find("^C"), std::string::npos);
        EXPECT_FALSE(ScratchLeftIn(fs::path(Work)));
        EXPECT_FALSE(fs::exists(fs::path(Work) / "AWAY.TXT"));
        EXPECT_EQ(Contents("HERE.TXT"), "here\n");
    }
}

}  // namespace
