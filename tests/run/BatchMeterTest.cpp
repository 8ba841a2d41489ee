// The progress meter of the batch: on a terminal it counts the files and
// goes, leaving the screen as it was; in a pipe not one byte of it.
#include "run/InPlaceBatch.h"
#include "support/SampleTexts.h"
#include "support/Requirements.h"
#include "support/TmuxTerminal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr int MeterFiles = 10;
constexpr size_t MeterFileSize = 200000;  // 2 blocks each
constexpr const char* SlowRead = "inject=readv:delay_enter=90000";  // about 1.8 s for the batch

// The meter for the batch on a row: the count of files done of all ten,
// and a file's name.
bool IsBatchMeter(const std::string& row) {
    static const std::regex Count("(^|[^0-9.])[0-9]+ ?(/|of) ?10([^0-9.]|$)");
    static const std::regex Name("f[0-9]\\.txt");
    return std::regex_search(row, Count) && std::regex_search(row, Name);
}

// The number of files done the meter shows, -1 when no meter is up.
int MeterCount(const std::string& screen) {
    static const std::regex Count("(^|[^0-9.])([0-9]+) ?(/|of) ?10([^0-9.]|$)");
    for (const std::string& row : ScreenRows(screen)) {
        std::smatch m;
        if (IsBatchMeter(row) && std::regex_search(row, m, Count)) return std::atoi(m[2].str().c_str());
    }
    return -1;
}

struct BatchMeter : InPlaceBatch {
    TempDir Logs;
    std::vector<std::string> Names;
    std::string Text = SampleText(MeterFileSize);

    void SetUp() override {
        InPlaceBatch::SetUp();
        SKIP_UNLESS_STRACE();
        chmod(Logs.Path().c_str(), 0777);
        for (int i = 0; i < MeterFiles; ++i) {
            // Appended in place: gcc 12's restrict check misreads "f" + a temporary.
            std::string name = "f";
            name += std::to_string(i);
            name += ".txt";
            Names.push_back(name);
            WriteFileBytes(At(Names.back()), Text);
        }
    }
    void TearDown() override { EXPECT_EQ(TakeSanitizerLogs(Logs.Path()), ""); }
    // strace in front of the program, the reads of the files slowed.
    std::vector<std::string> SlowTrace(const std::vector<std::string>& head) {
        std::vector<std::string> words = head;
        words.insert(words.end(), {"-qq", "-o", "/dev/null"});
        for (const std::string& n : Names) words.insert(words.end(), {"-P", At(n)});
        words.insert(words.end(), {"-e", "trace=readv", "-e", SlowRead});
        return words;
    }
    std::vector<std::string> BatchArgs() const {
        std::vector<std::string> args = {"-i", "u"};
        args.insert(args.end(), Names.begin(), Names.end());
        return args;
    }
    // The pane runs in the work directory, its sanitizers' logs kept.
    TmuxOptions PaneOptions() const {
        TmuxOptions options;
        options.WorkingDirectory = Work;
        options.Environment = SanitizerSettings(Logs.Path(), true);
        return options;
    }
    void ExpectAllConverted() {
        for (const std::string& n : Names) EXPECT_TRUE(ReadFileBytes(At(n)) == Converted(Text, 'U')) << n;
        EXPECT_EQ(ListDirectory(Work).size(), Names.size()) << "no scratch file left";
    }
};

TEST_F(BatchMeter, OnATerminalTheMeterCountsTheFilesAndGoes) {
    SKIP_UNLESS_TMUX();
    SKIP_UNLESS_STRACE_AS_GRANDCHILD();
    TmuxTerminal t;
    TmuxOptions options = PaneOptions();
    // strace as the program's grandchild (-DD), so that the process in the
    // pane is the program itself.
    std::vector<std::string> argv = SlowTrace({"strace", "-DD"});
    argv.push_back(CASECONV_PATH);
    for (const std::string& a : BatchArgs()) argv.push_back(a);
    ASSERT_TRUE(t.Start(argv, options));
    int first = -1;
    ASSERT_TRUE(t.WaitFor([&](const std::string& s) { return (first = MeterCount(s)) >= 0; }, 10000)) << t.Capture();
    EXPECT_TRUE(t.WaitFor([&](const std::string& s) { return MeterCount(s) > first; }, 10000))
        << "the count goes up\n" << t.Capture();
    EXPECT_EQ(t.ExitStatus(20000), 0) << t.Capture();
    std::string screen = t.Capture();
    for (const std::string& row : ScreenRows(screen)) EXPECT_FALSE(IsBatchMeter(row)) << "the meter is gone\n" << screen;
    EXPECT_EQ(screen.find("QOZ"), std::string::npos) << "no banner\n" << screen;
    ExpectAllConverted();
}

// The batch leaves the terminal as it found it, as `sed -i` does: what the
// screen showed before stays, a failure shows once, when it happens, and
// a line typed ahead is left for the shell. (The line is typed before the
// batch starts: typed during it, the terminal's own echo lands on the
// meter's line.)
TEST_F(BatchMeter, OnATerminalTheScreenStaysAndTypedTextIsTheShells) {
    SKIP_UNLESS_TMUX();
    SKIP_UNLESS_STRACE_AS_GRANDCHILD();
    TmuxTerminal t;
    TmuxOptions options = PaneOptions();
    options.ReadLineAfterwards = true;
    const std::string before = "said before the batch";
    TempDir sync;
    const std::string go = sync / "go";
    std::vector<std::string> argv = {
        "sh", "-c", "echo '" + before + "'; while [ ! -e " + ShellQuote(go) + " ]; do sleep 0.05; done; exec \"$@\"",
        "sh"};
    for (const std::string& w : SlowTrace({"strace", "-DD"})) argv.push_back(w);
    argv.insert(argv.end(), {CASECONV_PATH, "-i", "u", "missing.txt"});
    argv.insert(argv.end(), Names.begin(), Names.end());
    ASSERT_TRUE(t.Start(argv, options));
    ASSERT_TRUE(t.WaitForText(before)) << t.Capture();
    t.SendLiteral("typed ahead");
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitForText("typed ahead")) << "the terminal's echo\n" << t.Capture();
    WriteFileBytes(go, "");

    const std::string line = "caseconv: missing.txt: No such file or directory";
    // Eleven files: the missing one and the ten slowed.
    static const std::regex Meter("[0-9]+/11 .*f[0-9]\\.txt");
    ASSERT_TRUE(t.WaitFor([&](const std::string& s) { return s.find(line) != std::string::npos && std::regex_search(s, Meter); },
                          10000))
        << "the line at once, the meter after it\n" << t.Capture();
    EXPECT_EQ(t.ExitStatus(20000), 1) << t.Capture();
    EXPECT_EQ(t.LineAfterwards(), "typed ahead");
    std::string screen = t.Capture();
    EXPECT_EQ(t.Row(1), before) << screen;
    EXPECT_EQ(Occurrences(screen, line), 1u) << screen;
    EXPECT_EQ(screen.find("QOZ"), std::string::npos) << "no banner\n" << screen;
    EXPECT_FALSE(std::regex_search(screen, Meter)) << "the meter is gone\n" << screen;
    EXPECT_EQ(t.SttyAfter(), t.SttyBefore());
    ExpectAllConverted();
}

TEST_F(BatchMeter, InAPipeNotOneByteOfIt) {
    FaultRun run;
    run.Prefix = SlowTrace({"strace", "-f"});
    run.Args = BatchArgs();
    run.Directory = Work;
    run.UnderStrace = true;
    Outcome o = RunFault(run);
    EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Err;
    EXPECT_EQ(o.Result.Out, "");
    EXPECT_EQ(o.Result.Err, "");
    EXPECT_EQ(o.Sanitizer, "");
    ExpectAllConverted();
}

}  // namespace
