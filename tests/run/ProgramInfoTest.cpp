// --help and --version of the real programs: plain lines on standard output
// and status 0, in a pipe and in a terminal, where nothing is cleared, no
// banner drawn and no mode changed; any other parameter keeps its meaning.
#include "faults/FaultHarness.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Request {
    const char* Program;
    const char* Name;
    std::string Parameter;
    std::string FirstLine;
};

const std::vector<Request>& Requests() {
    static const std::vector<Request> All = {
        {CASECONV_PATH, "caseconv", "--help", "Usage: caseconv [-8] MODE [TARGET [OUTPUT]] | caseconv -i [-8] MODE FILE..."},
        {MIXCASE_PATH, "mixcase", "--help", "Usage: mixcase [-8] [TARGET [OUTPUT]] | mixcase -i [-8] FILE..."},
        {CASECONV_PATH, "caseconv", "-h", "Usage: caseconv [-8] MODE [TARGET [OUTPUT]] | caseconv -i [-8] MODE FILE..."},
        {MIXCASE_PATH, "mixcase", "-h", "Usage: mixcase [-8] [TARGET [OUTPUT]] | mixcase -i [-8] FILE..."},
        {CASECONV_PATH, "caseconv", "--version", "caseconv " CC_VERSION},
        {MIXCASE_PATH, "mixcase", "--version", "mixcase " CC_VERSION},
    };
    return All;
}

// Printable ASCII lines that fit an 80 x 25 terminal with the shell's
// line before and its prompt after.
std::string PlainLinesProblem(const std::string& out) {
    std::istringstream in(out);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        if (++count > 22) return "more than 22 lines";
        if (line.size() > 79) return "too long: " + line;
        for (char c : line)
            if (c < 32 || c > 126) return "not plain: " + line;
    }
    return out.empty() || out.back() != '\n' ? "no line end at the end" : "";
}

TEST(ProgramInfo, InAPipe) {
    TempDir work;
    for (const Request& r : Requests()) {
        SCOPED_TRACE(std::string(r.Name) + " " + r.Parameter);
        FaultRun run;
        run.Program = r.Program;
        run.Args = {r.Parameter};
        run.Directory = work.Path();
        Outcome o = RunFault(run);
        EXPECT_EQ(o.Result.ExitCode, 0);
        EXPECT_EQ(o.Result.Err, "");
        EXPECT_EQ(o.Result.Out.substr(0, r.FirstLine.size() + 1), r.FirstLine + "\n");
        EXPECT_EQ(PlainLinesProblem(o.Result.Out), "");
        EXPECT_EQ(o.Result.Out.find("QOZ"), std::string::npos) << "no banner";
        if (r.Parameter != "--version") {
            // The forms, the options, the picker's keys and the statuses.
            for (std::string part : std::vector<std::string>{" notes.txt ", " -i ", " --utf8", " -- ", "PgDn", "Esc",
                                                             "Exit status:", "255"})
                EXPECT_NE(o.Result.Out.find(part), std::string::npos) << part;
        } else {
            // The version, then the licence in one line.
            EXPECT_EQ(o.Result.Out, r.FirstLine + "\nCopyright (c) 2026 the caseconv developers. Licensed under the MIT License.\n");
        }
        EXPECT_EQ(o.Sanitizer, "");
    }
    EXPECT_EQ(ListDirectory(work.Path()).size(), 0u);
}

// In a terminal the text follows what the shell printed before, and the
// program sends the terminal nothing but the text: no sequence at all.
TEST(ProgramInfo, InATerminal) {
    SKIP_UNLESS_TMUX();
    TempDir work;
    LogDirectory logs;
    for (const Request& r : Requests()) {
        SCOPED_TRACE(std::string(r.Name) + " " + r.Parameter);
        TmuxTerminal t;
        TmuxOptions options;
        options.WorkingDirectory = work.Path();
        options.Environment = SanitizerSettings(logs.Path(), false);
        options.Recorded = true;
        ASSERT_TRUE(t.Start({"sh", "-c", "echo shell-said-this; exec \"$@\"", "sh", r.Program, r.Parameter}, options));
        EXPECT_EQ(t.ExitStatus(), 0) << t.Capture();
        EXPECT_EQ(t.SttyAfter(), t.SttyBefore());
        EXPECT_EQ(t.Row(1), "shell-said-this");
        EXPECT_EQ(t.Row(2), r.FirstLine);
        std::string bytes = t.StopRecording();
        EXPECT_NE(bytes.find(r.FirstLine), std::string::npos);
        EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << "no clear, colour or mode sequence";
        EXPECT_EQ(TakeSanitizerLogs(logs.Path()), "");
    }
    // An unknown option is refused the same way: no screen drawn.
    TmuxTerminal t;
    TmuxOptions options;
    options.WorkingDirectory = work.Path();
    options.Environment = SanitizerSettings(logs.Path(), false);
    options.Recorded = true;
    ASSERT_TRUE(t.Start({"sh", "-c", "echo shell-said-this; exec \"$@\"", "sh", CASECONV_PATH, "u", "-z"}, options));
    EXPECT_EQ(t.ExitStatus(), 1) << t.Capture();
    EXPECT_EQ(t.SttyAfter(), t.SttyBefore());
    EXPECT_EQ(t.Row(2), "caseconv: -z: unknown option");
    EXPECT_EQ(t.Row(3), "Try 'caseconv --help'.");
    EXPECT_EQ(t.StopRecording().find('\x1b'), std::string::npos) << "no clear, colour or mode sequence";
    EXPECT_EQ(TakeSanitizerLogs(logs.Path()), "");
}

// --help among the options answers wherever it stands; after "--", or
// written another way, it is a parameter or an unknown option.
TEST(ProgramInfo, OnlyAsAnOption) {
    TempDir work;
    const std::string help = "Usage: caseconv [-8] MODE";
    struct {
        const char* Program;
        std::vector<std::string> Args;
        std::string Out;  // its start
        int Status;
        std::string HelpFile;  // the file named --help afterwards
    } cases[] = {
        {CASECONV_PATH, {"--help", "notes.txt"}, help, 0, "a file named so\n"},
        {CASECONV_PATH, {"u", "--help"}, help, 0, "a file named so\n"},
        {CASECONV_PATH, {"-i", "--help"}, help, 0, "a file named so\n"},
        {CASECONV_PATH, {"--Help"}, "", 1, "a file named so\n"},
        {CASECONV_PATH, {"-v", "--help"}, "", 1, "a file named so\n"},
        {CASECONV_PATH, {"--", "--help"}, "INVALID PARAMETER --help\n", 1, "a file named so\n"},
        {CASECONV_PATH, {"u", "--", "--help"}, "", 0, "A FILE NAMED SO\n"},
        {MIXCASE_PATH, {"--help"}, "Usage: mixcase", 0, "a file named so\n"},
        {MIXCASE_PATH, {"-8", "--", "--help"}, "", 0, "A File Named So\n"},
        {MIXCASE_PATH, {"./--help"}, "", 0, "A File Named So\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Args[0] + (c.Args.size() > 1 ? " " + c.Args[1] : ""));
        WriteFileBytes(work / "--help", "a file named so\n");
        FaultRun run;
        run.Program = c.Program;
        run.Args = c.Args;
        run.Directory = work.Path();
        Outcome o = RunFault(run);
        EXPECT_EQ(o.Result.ExitCode, c.Status);
        EXPECT_EQ(o.Result.Out.substr(0, c.Out.size()), c.Out);
        EXPECT_EQ(ReadFileBytes(work / "--help"), c.HelpFile);
        EXPECT_EQ(ListDirectory(work.Path()), std::vector<std::string>{"--help"});
    }
}

}  // namespace
