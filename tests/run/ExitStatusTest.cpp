// The statuses a script relies on, from the real programs in a pipe and in a
// real terminal: a target that was not found fails although the banner ends
// the run, Esc does not, an empty output is refused before anything is made,
// and a runtime error names the same place in every run.
#include "support/SampleTexts.h"
#include "faults/FaultHarness.h"
#include "support/Requirements.h"
#include "support/SharedTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

namespace {

const std::string NotFound = "Path Not Found \n";
const std::string OpenError = "Output file open error\n";

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string ProgramName(const char* path) { return std::string(path) == MIXCASE_PATH ? "mixcase" : "caseconv"; }

struct StatusCase {
    const char* What;
    const char* Program;
    std::vector<std::string> Args;
    std::string Keys;         // standard input, for the picker
    std::string Says;         // a line the run shows
    bool EndsInBanner;
    int Status;
    bool Unprivileged = false;
    std::vector<std::string> Strace = {};  // -e expressions, on a.txt alone
    // The failure line on standard error: "PROGRAM: NAME: REASON"; none
    // without a reason.
    std::string Name = {};
    std::string Reason = {};
};

// A path too long for the host, made of directories that need not exist.
std::string TooLongPath() {
    std::string path;
    while (path.size() < 4200) path += "dir/";
    return path + "a.txt";
}

const std::vector<StatusCase>& StatusCases() {
    static const std::vector<StatusCase> All = {
        {"a misspelt file name", CASECONV_PATH, {"u", "misspelt.txt"}, "", NotFound, true, 1, false, {},
         "misspelt.txt", "No such file or directory"},
        {"mixcase, a misspelt file name", MIXCASE_PATH, {"misspelt.txt"}, "", NotFound, true, 1, false, {},
         "misspelt.txt", "No such file or directory"},
        {"a file without read permission", CASECONV_PATH, {"u", "locked.txt"}, "", NotFound, true, 1, true, {},
         "locked.txt", "Permission denied"},
        {"a file whose open fails with an I/O error", CASECONV_PATH, {"d", "a.txt"}, "", NotFound, true, 1, false,
         {"inject=openat:error=EIO:when=1"}, "a.txt", "Not a directory"},
        {"a path too long", CASECONV_PATH, {"u", TooLongPath()}, "", NotFound, true, 1, false, {}, TooLongPath(),
         "File name too long"},
        // The listing before comes back and the run ends well: the screen
        // alone says so, standard error nothing.
        {"Esc after a typed directory was not found", CASECONV_PATH, {"u"}, "NOSUCH\r\x1b", NotFound, true, 0},
        {"Esc at once", MIXCASE_PATH, {"DOCS"}, "\x1b", "", true, 0},
        {"an empty output parameter", CASECONV_PATH, {"u", "a.txt", ""}, "", OpenError, false, 1, false, {}, "",
         "No such file or directory"},
        {"mixcase, an empty output parameter", MIXCASE_PATH, {"a.txt", ""}, "", OpenError, false, 1, false, {}, "",
         "No such file or directory"},
        {"an empty output for the files picked", CASECONV_PATH, {"u", "DOCS", ""}, "1\r", OpenError, false, 1, false,
         {}, "", "No such file or directory"},
    };
    return All;
}

struct ExitStatus : ::testing::Test {
    SharedTempDir Dir;
    std::string Work = RealPath(Dir.Path());
    TempDir Traces;
    Snapshot Before;

    void SetUp() override {
        SKIP_UNLESS(!IsRoot() || HaveTool("setpriv"), "setpriv is not installed");
        SKIP_UNLESS_REACHABLE(Dir);
        chmod(Work.c_str(), 0755);  // a run as nobody, under root, works here too
        WriteFileBytes(Work + "/a.txt", "some text\n");
        WriteFileBytes(Work + "/locked.txt", "locked text\n");
        chmod((Work + "/locked.txt").c_str(), 0);
        mkdir((Work + "/DOCS").c_str(), 0755);
        WriteFileBytes(Work + "/DOCS/b.txt", "other text\n");
        Before = TakeSnapshot(Work);
    }
    std::vector<std::string> Prefix(const StatusCase& c, const std::string& trace) {
        if (c.Unprivileged) return UnprivilegedPrefix();
        if (!c.Strace.empty()) return StracePrefix(trace, {"a.txt"}, c.Strace);
        return {};
    }
};

TEST_F(ExitStatus, InAPipe) {
    for (const StatusCase& c : StatusCases()) {
        SCOPED_TRACE(c.What);
        if (!c.Strace.empty()) SKIP_UNLESS_STRACE();
        FaultRun run;
        run.Program = c.Program;
        run.Args = c.Args;
        run.Directory = Work;
        run.Input = c.Keys;
        run.Prefix = Prefix(c, Traces / "trace");
        run.UnderStrace = !c.Strace.empty();
        Outcome o = RunFault(run);
        EXPECT_EQ(o.Result.ExitCode, c.Status) << o.Result.Out;
        if (c.EndsInBanner) {
            EXPECT_TRUE(EndsWith(o.Result.Out, Banner)) << o.Result.Out;
            EXPECT_NE(o.Result.Out.find(c.Says), std::string::npos) << o.Result.Out;
        } else {
            EXPECT_TRUE(EndsWith(o.Result.Out, c.Says)) << o.Result.Out;
        }
        if (c.Args.size() == 2 && c.Says != OpenError) {
            EXPECT_EQ(o.Result.Out, c.Says + Banner) << "the message, then the banner";
        }
        // The failure line, alone on standard error; a name too long for
        // one line is cut, never its reason.
        if (c.Reason.empty()) {
            EXPECT_EQ(o.Result.Err, "");
        } else {
            std::string start = ProgramName(c.Program) + ": " + c.Name.substr(0, 200);
            EXPECT_EQ(o.Result.Err.substr(0, start.size()), start);
            EXPECT_TRUE(EndsWith(o.Result.Err, ": " + c.Reason + "\n")) << o.Result.Err;
            EXPECT_EQ(Occurrences(o.Result.Err, "\n"), 1u) << o.Result.Err;
        }
        EXPECT_EQ(DescribeChanges(Before, TakeSnapshot(Work)), "");
        EXPECT_EQ(o.Sanitizer, "");
    }
}

// On a terminal the banner clears the message away, but the failure line
// comes after it, once the terminal is given back: it is still there.
TEST_F(ExitStatus, InATerminal) {
    SKIP_UNLESS_TMUX();
    LogDirectory logs;
    for (const StatusCase& c : StatusCases()) {
        if (!c.Keys.empty() || !c.Strace.empty()) continue;  // keys are typed in the picker's own tests
        SCOPED_TRACE(c.What);
        TmuxTerminal t;
        TmuxOptions options;
        options.WorkingDirectory = Work;
        options.Environment = SanitizerSettings(logs.Path(), false);
        std::vector<std::string> argv = c.Unprivileged ? UnprivilegedPrefix() : std::vector<std::string>{};
        argv.push_back(c.Program);
        argv.insert(argv.end(), c.Args.begin(), c.Args.end());
        ASSERT_TRUE(t.Start(argv, options));
        std::string says = c.Says.substr(0, c.Says.find_last_not_of(" \n") + 1);
        ASSERT_TRUE(t.WaitForText(says)) << t.Capture();
        EXPECT_EQ(t.ExitStatus(), c.Status) << t.Capture();
        // An empty name shows as the shell would read it back.
        std::string line = ProgramName(c.Program) + ": " + (c.Name.empty() ? "''" : c.Name) + ": " + c.Reason;
        if (line.size() < 80) {
            // A line of a path too long fills the screen: the banner scrolls away.
            if (c.EndsInBanner) {
                EXPECT_TRUE(t.WaitForText("Anselm Q Dorwick")) << t.Capture();
            }
            std::string screen = t.Capture();
            size_t banner = screen.find("*****");
            size_t at = screen.find(line);
            EXPECT_NE(at, std::string::npos) << screen;
            if (c.EndsInBanner) {
                EXPECT_GT(at, banner) << "the line after the banner\n" << screen;
            }
        } else {
            EXPECT_TRUE(t.WaitForText(c.Reason.substr(c.Reason.size() - 8))) << t.Capture();  // rows wrap
        }
        EXPECT_EQ(t.SttyAfter(), t.SttyBefore());
        EXPECT_EQ(DescribeChanges(Before, TakeSnapshot(Work)), "");
        EXPECT_EQ(TakeSanitizerLogs(logs.Path()), "");
    }
}

// "Runtime error NNN at XXXX:YYYY." for a refused rename: the location is
// an offset in the program file, so every run, in a pipe or a terminal,
// shows the same one, and addr2line turns it into a source line.
TEST(RuntimeErrorLocation, IsTheSameInEveryRunAndFindsItsSourceLine) {
    SKIP_UNLESS_STRACE();
    SKIP_UNLESS(HaveTool("addr2line"), "addr2line (binutils) is not installed");
    const std::regex Report("Runtime error 005 at ([0-9A-F]{4}):([0-9A-F]{4})\\.");
    TempDir work;
    std::vector<std::string> locations;
    for (int round = 0; round < 2; ++round) {
        WriteFileBytes(work / "a.txt", "some text\n");
        FaultRun run;
        run.Args = {"u", "a.txt"};
        run.Directory = work.Path();
        run.Prefix = StracePrefix(work / "trace", {}, {"trace=renameat2", "inject=renameat2:error=EACCES"});
        run.UnderStrace = true;
        Outcome o = RunFault(run);
        EXPECT_EQ(o.Result.ExitCode, 5);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(o.Result.Out, m, Report)) << o.Result.Out;
        locations.push_back(m[1].str() + m[2].str());
        EXPECT_EQ(ReadFileBytes(work / "a.txt"), "some text\n");
    }
    EXPECT_EQ(locations[0], locations[1]);

    if (HaveTool("tmux")) {
        TmuxTerminal t;
        TmuxOptions options;
        options.WorkingDirectory = work.Path();
        options.Environment = {"ASAN_OPTIONS=detect_leaks=0"};
        ASSERT_TRUE(t.Start({"strace", "-f", "-o", "/dev/null", "-e", "inject=renameat2:error=EACCES", CASECONV_PATH, "u",
                             "a.txt"},
                            options));
        std::string shown = "Runtime error 005 at " + locations[0].substr(0, 4) + ":" + locations[0].substr(4) + ".";
        EXPECT_TRUE(t.WaitForText(shown, 10000)) << t.Capture();
        EXPECT_EQ(t.ExitStatus(), 5);
    }

    ProgramOptions options;
    options.Directory = work.Path();
    // The function always; its source line where the build keeps debug
    // information (an optimised build without it says "??:?").
    ProgramResult line = RunProgramProcess("addr2line", {"-f", "-C", "-e", CASECONV_PATH, "0x" + locations[0]}, options);
    EXPECT_EQ(line.ExitCode, 0);
    EXPECT_TRUE(std::regex_match(line.Out, std::regex("[^?\n][^\n]*\\)\n"
                                                      "(.*/src/[a-z]+/[A-Za-z]+\\.cpp:[0-9]+( \\(discriminator [0-9]+\\))?|\\?\\?:\\?)\n")))
        << line.Out;
#ifndef NDEBUG
    EXPECT_EQ(line.Out.find("??"), std::string::npos) << "a debug build names the source line";
#endif
}

}  // namespace
