// The filter's standard streams failing, injected by strace: a read of
// standard input, a write to standard output (a block each). The message goes to standard
// error when standard output carries the text; no file is left behind.
#include "faults/FaultHarness.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FilterFaults, AFailingStreamFailsTheRunWithItsMessage) {
    SKIP_UNLESS_STRACE();
    const std::string text = SampleText(400000);  // four blocks
    const std::string InLine = "caseconv: standard input: Input/output error\n";
    struct {
        std::vector<std::string> Args;
        const char* Redirect;  // of the shell that starts the program
        const char* Traced;    // the file whose calls fail
        const char* Inject;
        const char* Out;       // the message, or "" when it goes to standard error
        std::string Err;
    } cases[] = {
        {{"u", "-"}, "< in.txt > out.txt", "in.txt", "inject=readv:error=EIO:when=1", "", "Input file read error\n" + InLine},
        {{"u", "-"}, "< in.txt > out.txt", "in.txt", "inject=readv:error=EIO:when=3", "", "Input file read error\n" + InLine},
        {{"u", "in.txt", "-"}, "> out.txt", "out.txt", "inject=writev:error=EIO:when=2", "", "Output file write error\ncaseconv: standard output: Input/output error\n"},
        {{"u", "-"}, "< in.txt > out.txt", "out.txt", "inject=writev:error=ENOSPC:when=1", "", "Output file write error\ncaseconv: standard output: No space left on device\n"},
        {{"u", "-", "new.txt"}, "< in.txt > out.txt", "in.txt", "inject=readv:error=EIO:when=2", "Input file read error\n", InLine},
    };
    for (auto& c : cases) {
        std::string context = std::string(c.Inject) + " on " + c.Traced + ", " + c.Args.back();
        TempDir dir;
        std::string work = RealPath(dir.Path());
        WriteFileBytes(work + "/in.txt", text);
        TempDir traces;
        std::string trace = traces / "trace";
        std::vector<std::string> prefix = {"sh", "-c", std::string("exec \"$@\" ") + c.Redirect, "sh"};
        for (const std::string& word : StracePrefix(trace, {work + "/" + c.Traced}, {c.Inject})) prefix.push_back(word);
        FaultRun run;
        run.Args = c.Args;
        run.Directory = work;
        run.Prefix = prefix;
        run.UnderStrace = true;
        Outcome o = RunFault(run);
        std::string injected = ReadFileBytes(trace);
        EXPECT_EQ(InjectedCount(injected), 1) << context;
        EXPECT_EQ(o.Result.ExitCode, 1) << context;
        EXPECT_EQ(o.Result.Err, c.Err) << context;
        EXPECT_EQ(o.Sanitizer, "") << context;
        std::string out = ReadFileBytes(work + "/out.txt");
        if (*c.Out != '\0') {
            EXPECT_EQ(out, c.Out) << context;
        } else {
            // Standard output holds the converted text up to the failure, and nothing else.
            EXPECT_EQ(out, Converted(text.substr(0, out.size()), 'U')) << context;
        }
        EXPECT_EQ(ReadFileBytes(work + "/in.txt"), text) << context;
        EXPECT_EQ(ListDirectory(work), (std::vector<std::string>{"in.txt", "out.txt"})) << context << ": no scratch file";
    }
}

}  // namespace
