// What a user can act on: each failure names its file and the reason on
// standard error, nothing of it on standard output; a standard output that
// takes nothing fails with status 1 and a line; the not-found pause only
// where a person can read it; Ctrl-C stops a calling shell's loop.
#include "faults/FaultHarness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

struct ReportCase {
    const char* What;
    std::vector<std::string> Args;
    std::string Out;   // standard output: the program's own message
    std::string Err;   // standard error: the failure line
    int Status;
    bool Unprivileged = false;
    std::vector<std::string> Strace = {};  // -e expressions
    std::vector<std::string> Traced = {};  // only the calls on these paths
    bool Left = false;                     // the scratch file stays, named on the line
    bool Converted = false;                // the file has its new text all the same
};

struct FailureReports : ::testing::Test {
    SharedTempDir Dir;
    std::string Work = RealPath(Dir.Path());
    TempDir Traces;

    void SetUp() override {
        SKIP_UNLESS(!IsRoot() || HaveTool("setpriv"), "setpriv is not installed");
        SKIP_UNLESS_REACHABLE(Dir);
        chmod(Work.c_str(), 0755);
        WriteFileBytes(Work + "/a.txt", "some text\n");
        mkdir((Work + "/out").c_str(), 0755);
        mkdir((Work + "/shut").c_str(), 0555);  // no one but root writes here
    }
};

TEST_F(FailureReports, EachNamesItsFileAndTheHostsReason) {
    const std::vector<ReportCase> cases = {
        {"a missing file", {"u", "missing.txt"}, "Path Not Found \n", "caseconv: missing.txt: No such file or directory\n", 1},
        {"a missing file, the filter", {"u", "missing.txt", "-"}, "",
         "file not found- missing.txt\ncaseconv: missing.txt: No such file or directory\n", 1},
        {"an output where writing is denied", {"u", "a.txt", "shut/a.txt"}, "Output file open error\n",
         "caseconv: shut/a.txt: Permission denied\n", 1, true},
        {"a directory as the output", {"u", "a.txt", "out"}, "Output file open error\n", "caseconv: out: Is a directory\n", 1},
        {"the scratch file not made", {"u", "a.txt"}, "Output file open error\n", "caseconv: a.txt: Input/output error\n",
         1, false, {"trace=openat", "inject=openat:error=EIO"}, {Work + "/" + TracedScratch, TracedScratch}},
        {"a failed rename whose scratch file cannot be removed", {"u", "a.txt"}, "",
         "caseconv: a.txt: Invalid cross-device link; its scratch file './!0!1!2!3.2.0' is left, as it could not be "
         "removed: Input/output error\n",
         17, false, {"trace=renameat2,unlinkat", "inject=renameat2:error=EXDEV", "inject=unlinkat:error=EIO"},
         {Work + "/" + TracedScratch, TracedScratch}, true},
        {"a directory flush that fails after the rename", {"u", "a.txt"}, "Output file write error\n",
         "caseconv: a.txt: converted, but its directory could not be flushed: Input/output error\n", 1, false,
         {"trace=fsync", "inject=fsync:error=EIO"}, {Work}, false, true},
        {"a failed rename", {"u", "a.txt"}, "", "caseconv: a.txt: Invalid cross-device link\n", 17, false,
         {"trace=renameat2", "inject=renameat2:error=EXDEV"}},
        {"a path too long", {"u", "a.txt", std::string(4200, 'x')}, "Output file open error\n", "", 1},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.What);
        if (!c.Strace.empty()) SKIP_UNLESS_STRACE();
        FaultRun run;
        run.Args = c.Args;
        run.Directory = Work;
        if (c.Unprivileged) run.Prefix = UnprivilegedPrefix();
        if (!c.Strace.empty()) run.Prefix = StracePrefix(Traces / "trace", c.Traced, c.Strace);
        run.UnderStrace = !c.Strace.empty();
        Outcome o = RunFault(run);
        EXPECT_EQ(o.Result.ExitCode, c.Status);
        if (c.Status == 17) {
            EXPECT_EQ(o.Result.Out.rfind("Runtime error 017 at ", 0), 0u) << o.Result.Out;
        } else if (c.Out == "Path Not Found \n") {
            EXPECT_EQ(o.Result.Out.rfind(c.Out, 0), 0u) << o.Result.Out;
        } else {
            EXPECT_EQ(o.Result.Out, c.Out);
        }
        if (c.Err.empty()) {
            // The name is cut to fit the line; the reason never is.
            EXPECT_EQ(o.Result.Err.rfind("caseconv: xxxxxxxx", 0), 0u) << o.Result.Err;
            EXPECT_NE(o.Result.Err.find("xx: File name too long\n"), std::string::npos) << o.Result.Err;
        } else {
            EXPECT_EQ(o.Result.Err, c.Err);
        }
        EXPECT_EQ(ReadFileBytes(Work + "/a.txt"), c.Converted ? "SOME TEXT\n" : "some text\n");
        WriteFileBytes(Work + "/a.txt", "some text\n");
        EXPECT_EQ(ScratchEntries(Work), c.Left ? std::vector<std::string>{TracedScratch} : std::vector<std::string>{});
        EXPECT_EQ(o.Sanitizer, "");
        if (c.Left) {
            EXPECT_EQ(Dir.Remove(Work + "/" + TracedScratch), "");
        }
    }
}

// Standard output closed or full: the text, --help, --version and a
// message cannot get out. The status says so, never a host error's
// number, and standard error says why.
TEST(UnwritableStandardOutput, FailsWithStatusOneAndALine) {
    struct {
        const char* What;
        const char* Redirect;
        std::vector<std::string> Args;
        std::string Err;
    } cases[] = {
        {"the filter, closed", ">&-", {"u", "-"}, "Output file write error\ncaseconv: standard output: Bad file descriptor\n"},
        {"the filter, full", ">/dev/full", {"u", "-"},
         "Output file write error\ncaseconv: standard output: No space left on device\n"},
        {"- as the output, closed", ">&-", {"u", "a.txt", "-"},
         "Output file write error\ncaseconv: standard output: Bad file descriptor\n"},
        {"- as the output, full", ">/dev/full", {"u", "a.txt", "-"},
         "Output file write error\ncaseconv: standard output: No space left on device\n"},
        {"--help, closed", ">&-", {"--help"}, "caseconv: write error: Bad file descriptor\n"},
        {"--help, full", ">/dev/full", {"--help"}, "caseconv: write error: No space left on device\n"},
        {"--version, closed", ">&-", {"--version"}, "caseconv: write error: Bad file descriptor\n"},
        {"--version, full", ">/dev/full", {"--version"}, "caseconv: write error: No space left on device\n"},
        // The message goes where the user sent it; the line says it again.
        {"a bad mode, closed", ">&-", {"x", "a.txt"}, "caseconv: x: not a mode: U, D or M\n"},
        {"a bad mode, full", ">/dev/full", {"x", "a.txt"},
         "caseconv: x: not a mode: U, D or M\ncaseconv: write error: No space left on device\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.What);
        TempDir dir;
        WriteFileBytes(dir / "a.txt", "some text\n");
        FaultRun run;
        run.Args = c.Args;
        run.Directory = dir.Path();
        run.Input = "text in\n";
        run.Prefix = {"sh", "-c", std::string("exec \"$@\" ") + c.Redirect, "sh"};
        Outcome o = RunFault(run);
        EXPECT_EQ(o.Result.ExitCode, 1);
        EXPECT_EQ(o.Result.Err, c.Err);
        EXPECT_EQ(ReadFileBytes(dir / "a.txt"), "some text\n");
        EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"a.txt"});
        EXPECT_EQ(o.Sanitizer, "");
    }
}

// No one reads "Path Not Found " in a pipe: the run goes straight on, with
// no wait of 1.5 s made.
TEST(NotFoundPause, OnlyOnATerminal) {
    SKIP_UNLESS_STRACE();
    TempDir dir;
    TempDir traces;
    FaultRun run;
    run.Args = {"u", "misspelt.txt"};
    run.Directory = dir.Path();
    run.Prefix = {"strace", "-f", "-o", traces / "trace", "-e", "trace=nanosleep,clock_nanosleep,poll,ppoll,select,pselect6"};
    run.UnderStrace = true;
    Outcome o = RunFault(run);
    EXPECT_EQ(o.Result.ExitCode, 1);
    EXPECT_EQ(o.Result.Err, "caseconv: misspelt.txt: No such file or directory\n");
    std::string trace = ReadFileBytes(traces / "trace");
    EXPECT_EQ(trace.find("tv_sec=1, tv_nsec=5"), std::string::npos) << trace;
    EXPECT_EQ(trace.find(", 1500)"), std::string::npos) << trace;
    EXPECT_EQ(trace.find(", 200)"), std::string::npos) << "no wait of the delay's rounds\n" << trace;
}

// Ctrl-C ends the program by SIGINT, so the shell's loop around it stops:
// the second file is never converted.
TEST(CtrlC, StopsTheCallingShellsLoop) {
    SKIP_UNLESS_TMUX();
    TempDir dir;
    mkdir((dir / "a").c_str(), 0755);
    WriteFileBytes(dir / "a/x.txt", "in a\n");
    WriteFileBytes(dir / "b", "second file\n");
    mkdir((dir / "work").c_str(), 0755);
    TmuxTerminal t;
    TmuxOptions options;
    options.WorkingDirectory = dir / "work";
    options.Environment = {"ASAN_OPTIONS=detect_leaks=0"};
    std::string loop = "for f in a b; do " + ShellQuote(CASECONV_PATH) + " u ../$f; done; echo LOOP-WENT-ON";
    ASSERT_TRUE(t.Start({"bash", "-c", loop}, options));
    ASSERT_TRUE(t.WaitForText("FILENUMBER")) << t.Capture();
    t.SendKeys({"C-c"});
    EXPECT_EQ(t.ExitStatus(), 128 + SIGINT) << t.Capture();
    EXPECT_EQ(t.Capture().find("LOOP-WENT-ON"), std::string::npos) << t.Capture();
    EXPECT_FALSE(FileExists(dir / "work/b"));
    EXPECT_EQ(ListDirectory(dir / "work"), std::vector<std::string>{});
}

}  // namespace
