// The terminal harness itself, driven with plain shell programs, so a
// fault in it is not mistaken for one of the programs under test.
#include "support/Requirements.h"
#include "support/TmuxTerminal.h"

#include <gtest/gtest.h>

#include <csignal>

// Small shell programs with known output run in a terminal of their own for each test, which
// types, signals or closes input and then compares the screen, exit status or recorded bytes.
// Waiting for a program's text before acting on it keeps the steps in order, since the program
// runs alongside the test.
TEST(TmuxTerminal, TypedLineReachesProgramAndStatusComesBack) {
    SKIP_UNLESS_TMUX();
    TmuxTerminal t;
    ASSERT_TRUE(t.Start({"sh", "-c", "printf 'name? '; read x; echo \"got <$x>\"; exit 7"}));
    ASSERT_TRUE(t.WaitForText("name?"));
    t.SendLiteral("a b");
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitForText("got <a b>"));
    EXPECT_EQ(t.ExitStatus(), 7);
    EXPECT_EQ(t.Row(1), "name? a b");
    EXPECT_FALSE(t.SttyBefore().empty());
    EXPECT_EQ(t.SttyBefore(), t.SttyAfter());
}

TEST(TmuxTerminal, RawBytesArriveUnchanged) {
    SKIP_UNLESS_TMUX();
    TmuxTerminal t;
    // od shows every byte the program received, in hex.
    ASSERT_TRUE(t.Start({"sh", "-c", "stty raw -echo; dd bs=1 count=5 2>/dev/null | od -An -tx1; stty sane"}));
    t.SttyBefore();
    // The explicit length keeps the zero byte, where a plain C string would end after three. Five
    // bytes also match dd's count, so dd ends and od sees the end of its input.
    t.SendBytes(std::string("\x1b[A\x00\xff", 5));
    ASSERT_TRUE(t.WaitForText("1b 5b 41 00 ff"));
}

TEST(TmuxTerminal, SizeAndSignals) {
    SKIP_UNLESS_TMUX();
    TmuxTerminal t;
    TmuxOptions options;
    options.Columns = 100;
    options.Rows = 30;
    ASSERT_TRUE(t.Start({"sh", "-c", "stty size; exec sleep 30"}, options));
    ASSERT_TRUE(t.WaitForText("30 100"));
    // The size on the screen shows the program has started; exec then puts sleep in the shell's
    // place, so no shell is left between the signal and the status.
    t.Signal(SIGTERM);
    EXPECT_EQ(t.ExitStatus(), 128 + SIGTERM);
}

TEST(TmuxTerminal, JobShellSuspendsAndResumesWithFg) {
    SKIP_UNLESS_TMUX();
    TmuxTerminal t;
    TmuxOptions options;
    options.JobShell = true;
    ASSERT_TRUE(t.Start({"sh", "-c", "read x; echo \"got <$x>\""}, options));
    t.SttyBefore();
    t.SendKeys({"C-z"});
    ASSERT_TRUE(t.WaitStopped());
    // Resuming only after the stop is seen keeps the typed line for the program's read.
    t.Continue();
    t.SendLiteral("after fg");
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitForText("got <after fg>"));
    EXPECT_EQ(t.ExitStatus(), 0);
}

TEST(TmuxTerminal, PipedInputEndsWithItsClose) {
    SKIP_UNLESS_TMUX();
    TmuxTerminal t;
    TmuxOptions options;
    options.PipedInput = true;
    ASSERT_TRUE(t.Start({"sh", "-c", "[ -t 0 ] || echo piped; [ -t 1 ] && echo terminal; cat; echo done"}, options));
    t.WriteInput("one\n");
    ASSERT_TRUE(t.WaitForText("one"));
    // cat copies until its input ends, so "done" can appear only after this close.
    t.CloseInput();
    ASSERT_TRUE(t.WaitForText("done"));
    EXPECT_NE(t.Capture().find("piped\nterminal\n"), std::string::npos);
    EXPECT_EQ(t.ExitStatus(), 0);
}

TEST(TmuxTerminal, KillSessionEndsTheProgram) {
    SKIP_UNLESS_TMUX();
    TmuxTerminal t;
    ASSERT_TRUE(t.Start({"sleep", "30"}));
    EXPECT_TRUE(t.KillSession());
}

TEST(TmuxTerminal, RecordsTheRawOutputAndTheLineLeftBehind) {
    SKIP_UNLESS_TMUX();
    TmuxTerminal t;
    TmuxOptions options;
    options.Recorded = true;
    options.ReadLineAfterwards = true;
    options.Unset = {"TERM"};
    options.Environment = {"SEEN=yes"};
    ASSERT_TRUE(t.Start({"sh", "-c", "printf '\\033[1mfirst\\n'; echo \"TERM=${TERM-unset} SEEN=$SEEN\"; read x; echo \"got <$x>\""},
                        options));
    ASSERT_TRUE(t.WaitForText("SEEN=yes"));
    // Two lines at once: the program takes one, the other is left.
    t.SendLiteral("one");
    t.SendKeys({"Enter"});
    t.SendLiteral("two");
    t.SendKeys({"Enter"});
    // The program's read takes "one" up to its Enter; "two" stays in the terminal's input.
    EXPECT_EQ(t.LineAfterwards(), "two");
    EXPECT_EQ(t.ExitStatus(), 0);
    ASSERT_TRUE(t.WaitFor([&](const std::string&) { return t.Recording().find("got <one>") != std::string::npos; }));
    // The terminal's output processing turns each \n into \r\n, and ${TERM-unset} gives "unset"
    // only for a variable that is really absent, not for an empty one.
    EXPECT_EQ(t.Recording().rfind("\x1b[1mfirst\r\nTERM=unset SEEN=yes\r\n", 0), 0u) << t.Recording();
}
