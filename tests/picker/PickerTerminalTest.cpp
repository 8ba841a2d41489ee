// The picker of the real programs in a real terminal: tmux at 80 x 25,
// keys typed with send-keys, the screen read back with its colours. Its
// pages, the numbers and directories typed at its prompt, and a directory
// that is not there.
#include "picker/PickerTerminal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Checks how caseconv's picker lays out a listing, answers typed lines and ends. The tests create
// their files below Work, start the program there, and wait for a drawn page before they read the
// screen or send more, because keys that are waiting when a page starts are thrown away. The
// layout test starts a terminal of its own for each catalogue size, while the others share the
// fixture's T. Picks are judged by the text in OUT.TXT, so a line that should pick nothing must
// leave the previous pick's text there.
TEST_F(PickerTerminal, PageLayoutForEmptyFullAndLongCatalogues) {
    struct Case {
        int Count;
        int CursorUpRow, MoreRow, PromptRow;
    };
    // Four entries go on a row from row 2, so 60 fill rows 2 to 16 and the lines below start at
    // row 17. Entry 61 adds the more line on row 18 and pushes the prompt to 19. A row of 0 means
    // the line is absent.
    for (Case c : {Case{0, 3, 0, 4}, Case{60, 17, 0, 18}, Case{61, 17, 18, 19}, Case{800, 17, 18, 19}}) {
        SCOPED_TRACE(std::to_string(c.Count) + " entries");
        std::string dir = "D";
        dir += std::to_string(c.Count);
        // The directory has to exist even with no files in it, or the case of 0 would test a
        // missing path instead of an empty listing.
        fs::create_directories(fs::path(Work) / dir);
        MakeFiles(dir, c.Count);
        TmuxTerminal t;
        TmuxOptions options;
        options.WorkingDirectory = Work;
        options.Recorded = true;
        ASSERT_TRUE(t.Start({CASECONV_PATH, "u", dir, "OUT.TXT"}, options));
        int drawn = 0;
        ASSERT_TRUE(NextPageDrawn(t, drawn)) << t.Capture();
        std::string s = t.Capture();
        std::string path = Work + "/" + dir + "/*.*";
        if (c.Count == 0) EXPECT_EQ(RowOf(s, 1), NoFilesHeader(path));
        else EXPECT_EQ(RowOf(s, 1), DirectoryHeader(path));
        EXPECT_EQ(RowWith(s, CursorUpLine), c.CursorUpRow);
        EXPECT_EQ(RowWith(s, MoreLine), c.MoreRow);
        EXPECT_EQ(RowWith(s, Prompt), c.PromptRow);
        if (c.Count >= 60) {
            EXPECT_EQ(CellText(s, 1), "1 N001.TXT");
            // Cells are 20 columns wide: entry 6 is the second on the second row of entries, so it
            // starts at offset 20 of the row's text.
            EXPECT_EQ(RowOf(s, 3).substr(20, 20), "6 N006.TXT          ") << "entry 6: row 3, column 21";
            EXPECT_EQ(CellText(s, 57), "57 N057.TXT");
            EXPECT_EQ(CellText(s, 60), "60 N060.TXT");
            // Cyan on blue for the list, red for the prompt lines.
            std::vector<std::string> coloured = Rows(t.Capture(true));
            EXPECT_NE(coloured[0].find("\x1b[36m"), std::string::npos) << coloured[0];
            EXPECT_NE(coloured[0].find("\x1b[44m"), std::string::npos) << coloured[0];
            EXPECT_NE(coloured[static_cast<size_t>(c.PromptRow - 1)].find("\x1b[31m"), std::string::npos);
        }
        if (c.Count == 60) {
            t.SendKeys({"PageDown"});
            // The redrawn page reads the same as the old one, so waiting for its text would
            // succeed before the key had any effect.
            ASSERT_TRUE(NextPageDrawn(t, drawn)) << t.Capture();
            EXPECT_EQ(CellText(t.Capture(), 1), "1 N001.TXT") << "one page: PgDn only redraws";
        }
        if (c.Count == 61) {
            t.SendKeys({"PageDown"});
            ASSERT_TRUE(t.WaitFor([](const std::string& x) { return CellText(x, 1) == "61 N061.TXT"; }));
            s = t.Capture();
            EXPECT_EQ(RowOf(s, 2), "61 N061.TXT");
            EXPECT_EQ(RowWith(s, CursorUpLine), 3);
            EXPECT_EQ(RowWith(s, MoreLine), 0) << "the last page has no more line";
            EXPECT_EQ(RowWith(s, Prompt), 4);
            t.SendKeys({"PageUp"});
            ASSERT_TRUE(t.WaitFor([](const std::string& x) { return CellText(x, 1) == "1 N001.TXT"; }));
        }
        if (c.Count == 800) {
            // 13 full pages hold 780 entries, so 13 presses lead from the first page to the
            // fourteenth, which starts with 13 * 60 + 1 = 781.
            for (int page = 1; page <= 13; ++page) {
                t.SendKeys({"PageDown"});
                ASSERT_TRUE(NextPageDrawn(t, drawn)) << page;
                EXPECT_EQ(CellText(t.Capture(), 1), Entry(page * 60 + 1));
                if (page == 1) {
                    EXPECT_EQ(RowOf(t.Capture(), 3).substr(20, 11), "66 N066.TXT");
                }
            }
            s = t.Capture();
            // Entry 800 is the 20th on this page (800 - 780). Five rows of entries take rows 2 to
            // 6, which puts the closing lines on 7 and 8.
            EXPECT_EQ(CellText(s, 20), "800 N800.TXT");
            EXPECT_EQ(RowWith(s, CursorUpLine), 7);
            EXPECT_EQ(RowWith(s, Prompt), 8);
            t.SendKeys({"PageDown"});
            ASSERT_TRUE(NextPageDrawn(t, drawn)) << t.Capture();
            EXPECT_EQ(CellText(t.Capture(), 1), "781 N781.TXT") << "no page after the last";
            t.SendKeys({"PageUp"});
            ASSERT_TRUE(t.WaitFor([](const std::string& x) { return CellText(x, 1) == "721 N721.TXT"; }));
        }
        t.SendKeys({"Escape"});
        ASSERT_TRUE(t.WaitForText("Anselm Q Dorwick"));
        EXPECT_EQ(t.ExitStatus(), 0);
        EXPECT_FALSE(fs::exists(fs::path(Work) / "OUT.TXT")) << "nothing was picked";
    }
}

TEST_F(PickerTerminal, TypedNumbersAndDirectories) {
    // The start-up directory one below the test's own, whose parent then
    // lists a file of the test's, whatever the system's temporary directory holds.
    std::string parent = Work;
    // This must come before Work moves down a level, so that UP.TXT lands in the parent.
    MakeFile("UP.TXT", "up\n");
    Work += "/start";
    fs::create_directories(Work);
    for (int i = 1; i <= 30; ++i) {
        char name[16];
        // Two digits keep name order and number order alike, so entry 7 is F07.TXT.
        std::snprintf(name, sizeof name, "F%02d.TXT", i);
        MakeFile(std::string("DOCS/") + name, "file " + std::to_string(i) + "\n");
    }
    ASSERT_TRUE(Start({CASECONV_PATH, "u", "DOCS", "OUT.TXT"}));
    ASSERT_TRUE(WaitPage());
    std::string header = DirectoryHeader(Work + "/DOCS/*.*");
    EXPECT_EQ(T.Row(1), header);

    struct Pick {
        std::string Line;
        std::string Out;
    };
    // A leading blank or plus is accepted, and $ marks hexadecimal: $1A is 16 + 10 = 26.
    for (const Pick& p : {Pick{"7", "FILE 7\n"}, Pick{" 12", "FILE 12\n"}, Pick{"$1A", "FILE 26\n"}, Pick{"+3", "FILE 3\n"}}) {
        TypeLine(p.Line);
        ASSERT_TRUE(WaitPage()) << p.Line;
        EXPECT_EQ(Contents("OUT.TXT"), p.Out) << "typed '" << p.Line << "'";
    }
    // Numbers outside 1 to 30 pick nothing.
    for (std::string line : {"-3", "31", "$7FFFFFFF"}) {
        TypeNothing(line);
        EXPECT_EQ(Contents("OUT.TXT"), "FILE 3\n") << line;
    }
    // Not a number, or the number 0: a directory, which is not there.
    for (std::string line : {"12 ", "0", "-0", "7x"}) {
        SCOPED_TRACE(line);
        TypeLine(line);
        // The message must be seen first: the page before it has the same header, so the next wait
        // could otherwise pass on the old screen.
        ASSERT_TRUE(WaitRow(1, "Path Not Found"));
        ASSERT_TRUE(WaitPage([&](const std::string& s) { return RowOf(s, 1) == header; }));
        EXPECT_EQ(CellText(T.Capture(), 1), "1 F01.TXT");
    }
    // A directory named 0 is listed; the numbers then count in it.
    MakeFile("0/ZERO.TXT", "zero\n");
    TypeLine("0");
    ASSERT_TRUE(WaitPage([&](const std::string& s) { return RowOf(s, 1) == DirectoryHeader(Work + "/0/*.*"); }));
    TypeLine("1");
    ASSERT_TRUE(WaitPage());
    EXPECT_EQ(Contents("OUT.TXT"), "ZERO\n");
    // Typed names are host paths: UTF-8 as typed, "~" a name like any other.
    for (std::string name : {"Donn\xC3\xA9" "es", "~"}) {
        MakeFile(name + "/IN.TXT", "in\n");
        TypeLine(name);
        ASSERT_TRUE(WaitPage([&](const std::string& s) { return RowOf(s, 1) == DirectoryHeader(Work + "/" + name + "/*.*"); }))
            << T.Capture();
    }
    // Back by an absolute path, and the parent of the start-up directory
    // as ".." from it.
    TypeLine(Work + "/DOCS");
    ASSERT_TRUE(WaitPage([&](const std::string& s) { return RowOf(s, 1) == header; }));
    // DOCS is on screen, yet ".." leads to the parent of Work and not to Work itself: typed paths
    // start from the start-up directory, not from the listed one.
    TypeLine("..");
    ASSERT_TRUE(WaitPage([&](const std::string& s) {
        return RowOf(s, 1) == DirectoryHeader(parent + "/*.*") && CellText(s, 1) == "1 UP.TXT";
    })) << T.Capture();
    LeaveThroughBanner();
    EXPECT_EQ(Contents("DOCS/F07.TXT"), "file 7\n") << "sources stay as they were";
}

TEST_F(PickerTerminal, AMissingDirectoryRestoresThePreviousListingOnPageZero) {
    // 61 files give a second page, so a return to page zero can be told from staying on the
    // current page.
    MakeFiles("DOCS", 61);
    // The directory is not empty on disk; its one file is kept out of the listing by the filter.
    MakeFile("EMPTY/.keep.EXE", "");
    ASSERT_TRUE(Start({CASECONV_PATH, "u", "DOCS"}));
    ASSERT_TRUE(WaitPage());
    std::string header = T.Row(1);
    T.SendKeys({"PageDown"});
    ASSERT_TRUE(WaitPage([](const std::string& s) { return CellText(s, 1) == "61 N061.TXT"; }));
    TypeLine("NOSUCH");
    ASSERT_TRUE(WaitRow(1, "Path Not Found"));
    auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitPage([&](const std::string& s) { return RowOf(s, 1) == header && CellText(s, 1) == "1 N001.TXT"; }));
    // The clock starts only once the message has been seen, so the measured time falls short of
    // the full pause; 1200 ms leaves room for that.
    EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(1200)) << "the message stays 1.5 s";
    // A directory with no file that passes the filter: the search path is
    // shown, and another directory can be typed.
    TypeLine("EMPTY");
    ASSERT_TRUE(WaitPage([&](const std::string& s) { return RowOf(s, 1) == NoFilesHeader(Work + "/EMPTY/*.*"); }));
    TypeNothing("1");
    // The listing to come back to is now the one without entries, and it must be restored just
    // like a full one.
    TypeLine("NOSUCH");
    ASSERT_TRUE(WaitRow(1, "Path Not Found"));
    ASSERT_TRUE(WaitPage([&](const std::string& s) { return RowOf(s, 1) == NoFilesHeader(Work + "/EMPTY/*.*"); }));
    LeaveThroughBanner();
}

TEST_F(PickerTerminal, AMissingStartDirectoryGivesUpThroughTheBanner) {
    // No listing came before this one, so there is nothing to go back to and the run ends after
    // the message.
    ASSERT_TRUE(Start({CASECONV_PATH, "u", "NOSUCH"}));
    ASSERT_TRUE(T.WaitForText("Path Not Found"));
    EXPECT_EQ(T.Row(1), "Path Not Found");
    ASSERT_TRUE(T.WaitForText("Anselm Q Dorwick", 5000));
    EXPECT_EQ(T.ExitStatus(), 1) << "a target not found is a failure, for all the banner";
}

}  // namespace
