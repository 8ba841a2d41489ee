// The filter with a real terminal as its standard input: the terminal stays
// in its own line mode (echo, editing, Ctrl-D), and nothing but the text
// reaches it.
#include "support/ProgramRun.h"
#include "support/TmuxTerminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

struct FilterTerminal : ::testing::Test {
    TempDir Work;
    TmuxTerminal T;
    TmuxOptions Options() {
        TmuxOptions o;
        o.WorkingDirectory = Work.Path();
        return o;
    }
    // The program with its standard output in a file of the work directory.
    bool StartIntoFile(const std::vector<std::string>& args, const std::string& file) {
        std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" > " + ShellQuote(Work / file)};
        argv.insert(argv.end(), args.begin(), args.end());
        return T.Start(argv, Options());
    }
    bool WaitForFile(const std::string& name, const std::string& bytes) {
        for (int i = 0; i < 500; ++i) {
            if (ReadFileBytes(Work / name) == bytes) return true;
            usleep(10000);
        }
        return false;
    }
};

// Standard output a file: each typed line, echoed by the terminal itself,
// goes to the file converted as soon as Enter is pressed; Ctrl-D ends it.
TEST_F(FilterTerminal, TypedLinesUntilCtrlDGoToTheFile) {
    ASSERT_TRUE(StartIntoFile({CASECONV_PATH, "u", "-"}, "out.txt"));
    T.SendLiteral("hello world");
    T.SendKeys({"Enter"});
    ASSERT_TRUE(WaitForFile("out.txt", "HELLO WORLD\n")) << ReadFileBytes(Work / "out.txt");
    EXPECT_EQ(T.SttyNow(), T.SttyBefore()) << "the terminal's modes are untouched while it runs";
    // The line discipline edits the line: the backspaced letters never arrive.
    T.SendLiteral("don'tx");
    T.SendKeys({"BSpace"});
    T.SendLiteral(" stop");
    T.SendKeys({"Enter", "C-d"});
    EXPECT_EQ(T.ExitStatus(), 0);
    EXPECT_EQ(ReadFileBytes(Work / "out.txt"), "HELLO WORLD\nDON'T STOP\n");
    EXPECT_EQ(T.SttyAfter(), T.SttyBefore());
    std::string screen = T.Capture();
    EXPECT_NE(screen.find("hello world\ndon't stop"), std::string::npos) << screen;
}

// Standard output the terminal: the converted line below the typed one,
// no banner and no clear; Ctrl-C ends it by SIGINT.
TEST_F(FilterTerminal, TheTerminalOnBothSidesGetsOnlyTheText) {
    ASSERT_TRUE(T.Start({MIXCASE_PATH, "-"}, Options()));
    T.SendLiteral("o'NEIL x-ray");
    T.SendKeys({"Enter"});
    ASSERT_TRUE(T.WaitForText("O'neil X-Ray")) << T.Capture();
    EXPECT_EQ(T.SttyNow(), T.SttyBefore());
    T.SendKeys({"C-d"});
    EXPECT_EQ(T.ExitStatus(), 0);
    std::string screen = T.Capture();
    EXPECT_EQ(screen.find("Anselm"), std::string::npos) << screen;
    EXPECT_EQ(T.Row(1), "o'NEIL x-ray") << "nothing cleared";
    EXPECT_EQ(T.Row(2), "O'neil X-Ray");
    EXPECT_EQ(T.SttyAfter(), T.SttyBefore());

    TmuxTerminal second;
    ASSERT_TRUE(second.Start({CASECONV_PATH, "d", "-"}, Options()));
    second.SendLiteral("ABC");
    second.SendKeys({"Enter"});
    ASSERT_TRUE(second.WaitForText("abc"));
    second.SendKeys({"C-c"});
    EXPECT_EQ(second.ExitStatus(), 128 + SIGINT);
    EXPECT_EQ(second.SttyAfter(), second.SttyBefore());
}

// Standard input the terminal, a file as the output: the text is read in
// line mode until Ctrl-D, then the run ends as any conversion does.
TEST_F(FilterTerminal, TypedTextIntoANamedOutput) {
    ASSERT_TRUE(T.Start({CASECONV_PATH, "m", "-", "out.txt"}, Options()));
    T.SendLiteral("mcDONALD's farm");
    T.SendKeys({"Enter"});
    ASSERT_TRUE(T.WaitForText("mcDONALD's farm"));
    EXPECT_EQ(T.SttyNow(), T.SttyBefore());
    T.SendKeys({"C-d"});
    ASSERT_TRUE(T.WaitForText("Anselm Q Dorwick")) << T.Capture();
    EXPECT_EQ(T.ExitStatus(), 0);
    EXPECT_EQ(ReadFileBytes(Work / "out.txt"), "Mcdonald's Farm\n");
    EXPECT_EQ(T.SttyAfter(), T.SttyBefore());
}

}  // namespace
