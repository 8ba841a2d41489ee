// The progress meter of the real programs in a real terminal (tmux at
// 80 x 25): a pass made slow with strace shows it, and every way the pass
// ends leaves the screen, colours and cursor as a pass without it would.
// In a pipe nothing of it is written.
//
// strace runs as the program's grandchild (-DD), so the process in the
// pane is the program itself: signals and Ctrl-Z reach it as a user's do.
#include "faults/FaultHarness.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr size_t BigSize = 2000000;  // 16 blocks, 1.9 MiB
constexpr const char* SlowRead = "inject=readv:delay_enter=100000";  // 100 ms a block: about 1.6 s a pass
const std::string Prompt = "FILENUMBER (OR NEW DIRECTORY) ?";

// The meter's percentage on a row of the plain screen (from 1; 0: any
// row), or -1 when no meter for big.txt stands there (a batch's begins
// with its count of files).
int MeterPercent(const std::string& screen, int row) {
    static const std::regex Meter(
        "(?:[0-9]+/[0-9]+ )?big\\.txt +([0-9]+)% +[0-9.]+ (B|KiB|MiB) / +1\\.9 MiB +[0-9.]+ (B|KiB|MiB)/s +"
        "[0-9]+:[0-9]{2} left *");
    std::vector<std::string> rows = ScreenRows(screen);
    for (int r = 1; r <= 25; ++r) {
        if (row != 0 && r != row) continue;
        std::smatch m;
        if (std::regex_match(rows[static_cast<size_t>(r - 1)], m, Meter)) return std::atoi(m[1].str().c_str());
    }
    return -1;
}

// The meter shows, and then shows more done.
bool WaitForGrowingMeter(TmuxTerminal& t, int row) {
    int first = -1;
    if (!t.WaitFor([&](const std::string& s) { return (first = MeterPercent(s, row)) >= 0; }, 10000)) return false;
    return t.WaitFor([&](const std::string& s) { return MeterPercent(s, row) > first; }, 10000);
}

struct MeterTerminal : ::testing::Test {
    TempDir Dir;
    std::string Work = RealPath(Dir.Path());
    TempDir Logs;
    std::string Text = SampleText(BigSize);

    void SetUp() override {
        SKIP_UNLESS_TMUX();
        SKIP_UNLESS_STRACE();
        SKIP_UNLESS_STRACE_AS_GRANDCHILD();
        chmod(Logs.Path().c_str(), 0777);
        WriteFileBytes(Work + "/big.txt", Text);
    }
    void TearDown() override { EXPECT_EQ(TakeSanitizerLogs(Logs.Path()), ""); }

    TmuxOptions Options(bool underStrace, bool jobShell = false) {
        TmuxOptions o;
        o.WorkingDirectory = Work;
        o.JobShell = jobShell;
        o.Environment = SanitizerSettings(Logs.Path(), underStrace);
        return o;
    }
    // The program under strace, the reads of big.txt slowed, and the
    // given expressions on the paths given (a scratch file among them:
    // the program then runs with its known process id).
    std::vector<std::string> Traced(std::vector<std::string> program, const std::vector<std::string>& expressions,
                                    const std::vector<std::string>& paths = {}) {
        std::vector<std::string> argv = {"strace", "-DD", "-qq", "-o", "/dev/null", "-P", Work + "/big.txt"};
        for (const std::string& p : paths) argv.insert(argv.end(), {"-P", p});
        for (const std::string& e : expressions) argv.insert(argv.end(), {"-e", e});
        if (!paths.empty()) argv.insert(argv.end(), {"-f", IN_PID_NAMESPACE_PATH});
        argv.insert(argv.end(), program.begin(), program.end());
        return argv;
    }
    void ExpectUnchanged(const std::string& context) {
        EXPECT_EQ(ListDirectory(Work), std::vector<std::string>{"big.txt"}) << context;
        EXPECT_TRUE(ReadFileBytes(Work + "/big.txt") == Text) << context;
    }
};

// A shell in the pane, and the program's command line typed at it with its
// reads slowed, so that the job is the program itself. The pane's own
// script waits on after its first program: Ctrl-C ends that one.
void TypeAtShell(MeterTerminal& m, TmuxTerminal& t, const std::vector<std::string>& words) {
    ASSERT_TRUE(t.Start({"true"}, m.Options(true, true)));
    ASSERT_EQ(t.ExitStatus(), 0);
    t.SendKeys({"C-c"});
    ASSERT_TRUE(t.WaitFor([](const std::string& s) { return s.find("\n$\n") != std::string::npos; })) << t.Capture();
    std::string command = "cd " + ShellQuote(m.Work) + " && env";
    for (const std::string& e : m.Options(true).Environment) command += " " + ShellQuote(e);
    for (const std::string& word : m.Traced(words, {"trace=readv", SlowRead})) command += " " + ShellQuote(word);
    t.SendLiteral(command);
    t.SendKeys({"Enter"});
}

// Every cell with its colours, trailing blanks too.
std::string Screen(TmuxTerminal& t) { return t.Tmux({"capture-pane", "-p", "-e", "-N", "-t", "main"}); }
std::string Cursor(TmuxTerminal& t) { return t.Tmux({"display-message", "-p", "-t", "main", "#{cursor_x},#{cursor_y}"}); }

struct DirectWay {
    const char* Name;
    bool FailedWrite;  // the 10th write of the scratch file fails
    const char* Key;   // typed in the middle, or nullptr
    int Signal;        // sent in the middle, or 0
    int Status;
};

const DirectWay DirectWays[] = {
    {"the end", false, nullptr, 0, 0},
    {"a failed write", true, nullptr, 0, 1},
    {"Ctrl-C", false, "C-c", 0, 128 + SIGINT},
    {"SIGTERM", false, nullptr, SIGTERM, 128 + SIGTERM},
    {"SIGHUP", false, nullptr, SIGHUP, 128 + SIGHUP},
    // Nothing asks the program to handle these, but their default ends it.
    {"SIGUSR1", false, nullptr, SIGUSR1, 128 + SIGUSR1},
    {"SIGALRM", false, nullptr, SIGALRM, 128 + SIGALRM},
};

// A direct run: the meter stands on the cursor's line, before anything
// else was drawn, and goes before the banner, the message, "^C" or the end.
TEST_F(MeterTerminal, DirectRunShowsTheMeterAndLeavesTheScreenAsWithoutIt) {
    const std::string scratch = Work + "/" + TracedScratch;
    const std::string failWrite = "inject=writev:error=ENOSPC:when=10";
    for (const DirectWay& way : DirectWays) {
        std::vector<std::string> program = {CASECONV_PATH, "u", "big.txt"};
        std::vector<std::string> expressions = {"trace=readv,writev"};
        if (way.FailedWrite) expressions.push_back(failWrite);

        // The same run at full speed, too short for the meter, is what the
        // screen must show at the end. A break cannot come in time there,
        // so its end is known: "^C" on the first line, or nothing of the
        // program's (the shell in the pane may report the signal).
        std::string expected, expectedCursor;
        if (!way.Key && !way.Signal) {
            TmuxTerminal fast;
            ASSERT_TRUE(fast.Start(way.FailedWrite ? Traced(program, expressions, {scratch}) : program,
                                   Options(way.FailedWrite)));
            ASSERT_EQ(fast.ExitStatus(10000), way.Status) << way.Name;
            expected = Screen(fast);
            expectedCursor = Cursor(fast);
            WriteFileBytes(Work + "/big.txt", Text);
        } else if (way.Key) {
            expected = "^C" + std::string(25, '\n');
            expectedCursor = "0,1\n";
        }

        expressions.push_back(SlowRead);
        TmuxTerminal t;
        ASSERT_TRUE(t.Start(Traced(program, expressions, way.FailedWrite ? std::vector<std::string>{scratch}
                                                                         : std::vector<std::string>{}),
                            Options(true)))
            << way.Name;
        ASSERT_TRUE(WaitForGrowingMeter(t, 1)) << way.Name << "\n" << t.Capture();
        if (way.Key) t.SendKeys({way.Key});
        if (way.Signal) t.Signal(way.Signal);
        EXPECT_EQ(t.ExitStatus(10000), way.Status) << way.Name;
        if (way.Signal) {
            // The first row may hold the shell's report of the signal
            // ("Terminated", "User defined signal 1"), nothing of the meter.
            std::vector<std::string> rows = ScreenRows(Screen(t));
            EXPECT_TRUE(std::regex_match(rows[0], std::regex("[A-Za-z0-9 ]*"))) << way.Name << ": " << rows[0];
            for (size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(rows[r], "") << way.Name << ", row " << r + 1;
        } else {
            EXPECT_EQ(Screen(t), expected) << way.Name;
            EXPECT_EQ(Cursor(t), expectedCursor) << way.Name;
        }
        EXPECT_EQ(t.SttyAfter(), t.SttyBefore()) << way.Name;
        if (way.Status == 0) EXPECT_TRUE(ReadFileBytes(Work + "/big.txt") == Converted(Text, 'U'));
        else ExpectUnchanged(way.Name);
        WriteFileBytes(Work + "/big.txt", Text);
    }
}

// Ctrl-Z: the meter goes before the program stops, so the shell's lines
// stand alone; after fg the pass goes on and the meter comes back. The
// command is typed at the shell, so that the job is the program itself
// and the shell reports it stopped only once it is.
TEST_F(MeterTerminal, SuspendTakesTheMeterAwayAndResumeBringsItBack) {
    TmuxTerminal t;
    ASSERT_NO_FATAL_FAILURE(TypeAtShell(*this, t, {CASECONV_PATH, "u", "big.txt"}));
    ASSERT_TRUE(WaitForGrowingMeter(t, 0)) << t.Capture();
    t.SendKeys({"C-z"});
    ASSERT_TRUE(t.WaitForText("Stopped")) << t.Capture();
    std::string stopped = t.Capture();
    EXPECT_EQ(stopped.find("B/s"), std::string::npos) << stopped;
    t.SendLiteral("fg");
    t.SendKeys({"Enter"});
    ASSERT_TRUE(WaitForGrowingMeter(t, 0)) << t.Capture();
    ASSERT_TRUE(t.WaitForText("Anselm Q Dorwick", 10000)) << t.Capture();
    EXPECT_TRUE(t.WaitFor([&](const std::string&) { return ReadFileBytes(Work + "/big.txt") == Converted(Text, 'U'); }));
}

// A batch typed at a shell, which leaves the terminal's modes alone, so
// the terminal echoes Ctrl-C after the meter: the meter goes all the
// same, and its columns stay where they were from update to update.
TEST_F(MeterTerminal, CtrlCInABatchTakesTheMeterAway) {
    TmuxTerminal t;
    ASSERT_NO_FATAL_FAILURE(TypeAtShell(*this, t, {CASECONV_PATH, "-i", "u", "big.txt"}));
    ASSERT_TRUE(WaitForGrowingMeter(t, 0)) << t.Capture();
    std::string meter;
    for (const std::string& row : ScreenRows(t.Capture()))
        if (row.find("B/s") != std::string::npos) meter = row;
    ASSERT_TRUE(t.WaitFor([&](const std::string& s) {
        for (const std::string& row : ScreenRows(s))
            if (row.find("B/s") != std::string::npos && row != meter) return row.size() == meter.size() && row.find("B/s") == meter.find("B/s");
        return false;
    })) << "the next update, as wide\n" << meter << "\n" << t.Capture();
    t.SendKeys({"C-c"});
    // The shell's prompt again, alone on its row: the first such.
    ASSERT_TRUE(t.WaitFor([](const std::string& s) {
        for (const std::string& row : ScreenRows(s))
            if (row == "$") return true;
        return false;
    }, 10000)) << t.Capture();
    std::string after = t.Capture();
    EXPECT_EQ(after.find("B/s"), std::string::npos) << after;
    ExpectUnchanged("Ctrl-C");
}

struct PickedWay {
    const char* Name;
    const char* Key;
    int Signal;
    int Status;  // -1: the run goes on
};

const PickedWay PickedWays[] = {
    {"the end", nullptr, 0, -1},
    {"Ctrl-C", "C-c", 0, 128 + SIGINT},
    {"SIGTERM", nullptr, SIGTERM, 128 + SIGTERM},
};

// A picked file: the meter stands on row 25 under the page, and when the
// pass ends in any way the page is there as it was, colours and cursor.
TEST_F(MeterTerminal, PickedFileShowsTheMeterOnTheBottomRowAndKeepsThePage) {
    for (const PickedWay& way : PickedWays) {
        WriteFileBytes(Work + "/a.txt", "small\n");
        TmuxTerminal t;
        ASSERT_TRUE(t.Start(Traced({CASECONV_PATH, "u"}, {"trace=readv", SlowRead}), Options(true))) << way.Name;
        auto barePrompt = [](const std::string& s) { return s.find(Prompt + "\n") != std::string::npos; };
        ASSERT_TRUE(t.WaitFor(barePrompt)) << t.Capture();
        std::string page = Screen(t);
        std::string cursor = Cursor(t);
        t.SendBytes("2");
        ASSERT_TRUE(t.WaitForText(Prompt + "2")) << t.Capture();
        t.SendKeys({"Enter"});
        ASSERT_TRUE(WaitForGrowingMeter(t, 25)) << way.Name << "\n" << t.Capture();
        // Under the meter the page with the line typed, the cursor after it.
        std::vector<std::string> during = ScreenRows(Screen(t)), before = ScreenRows(page);
        during[24] = before[24];
        int promptRow = std::atoi(cursor.substr(cursor.find(',') + 1).c_str()) + 1;
        EXPECT_EQ(Cursor(t), std::to_string(Prompt.size() + 1) + "," + std::to_string(promptRow - 1) + "\n");

        if (way.Key) t.SendKeys({way.Key});
        if (way.Signal) t.Signal(way.Signal);
        if (way.Status < 0) {
            // The page comes back after the pass, without the meter.
            ASSERT_TRUE(t.WaitFor([&](const std::string& s) { return barePrompt(s) && MeterPercent(s, 25) < 0; }, 10000));
            EXPECT_EQ(Screen(t), page) << way.Name;
            EXPECT_EQ(Cursor(t), cursor) << way.Name;
            t.SendKeys({"Escape"});
            EXPECT_EQ(t.ExitStatus(), 0);
            EXPECT_TRUE(ReadFileBytes(Work + "/big.txt") == Converted(Text, 'U'));
        } else {
            EXPECT_EQ(t.ExitStatus(10000), way.Status) << way.Name;
            std::vector<std::string> after = ScreenRows(Screen(t));
            for (int r = 1; r <= 25; ++r) {
                std::string want = during[static_cast<size_t>(r - 1)];
                const std::string& got = after[static_cast<size_t>(r - 1)];
                if (r == promptRow && way.Key) {
                    // "^C" where the cursor stood, in the colours it was left in.
                    size_t at = want.find(Prompt + "2") + Prompt.size() + 1;
                    want = want.substr(0, at) + "^C" + want.substr(at, want.size() - at - 2);
                } else if (r == promptRow) {
                    // Whatever the shell in the pane reports comes after the line typed.
                    want = got.substr(0, want.find(Prompt + "2") + Prompt.size() + 1);
                    EXPECT_EQ(got.substr(0, want.size()), want);
                    continue;
                }
                EXPECT_EQ(got, want) << way.Name << ", row " << r;
            }
            if (way.Key) {
                EXPECT_EQ(Cursor(t), "0," + std::to_string(promptRow) + "\n");
            }
            EXPECT_EQ(t.SttyAfter(), t.SttyBefore()) << way.Name;
            EXPECT_TRUE(ReadFileBytes(Work + "/big.txt") == Text) << way.Name;
            EXPECT_EQ(ListDirectory(Work), (std::vector<std::string>{"a.txt", "big.txt"})) << way.Name;
        }
        WriteFileBytes(Work + "/big.txt", Text);
    }
}

// Standard output a pipe: not one byte of the meter, however long the pass.
TEST_F(MeterTerminal, PipeGetsNothingOfTheMeter) {
    TempDir traces;
    std::string trace = traces / "trace";
    FaultRun run;
    run.Args = {"u", "big.txt"};
    run.Directory = Work;
    run.UnderStrace = true;
    run.Prefix = StracePrefix(trace, {Work + "/big.txt"}, {"trace=readv", SlowRead});
    Outcome o = RunFault(run);
    EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Err;
    std::string log = ReadFileBytes(trace);
    EXPECT_GE(Occurrences(log, "big.txt>"), 16u) << "every block slowed: long enough for the meter";
    EXPECT_EQ(o.Result.Out,
              "                         A vQOZomatic release\n\n\n"
              "Anselm Q Dorwick\nQuorvel,ZX\n\n"
              "***********************************************************************\n\n");
    EXPECT_TRUE(ReadFileBytes(Work + "/big.txt") == Converted(Text, 'U'));
}

}  // namespace
