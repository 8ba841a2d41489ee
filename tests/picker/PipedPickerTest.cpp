// The picker driven by a script: keys from a pipe are all meant, so none is
// thrown away at the start of a page, and an Esc that is the last byte is
// an Esc. On a terminal, keys typed ahead are still dropped.
#include "support/ProgramRun.h"
#include "support/Requirements.h"
#include "support/TmuxTerminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// count files named by pattern from its number, 1 on, each holding text.
void MakeNumbered(const TempDir& dir, const char* pattern, int count, const std::string& text) {
    for (int i = 1; i <= count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, pattern, i);
        WriteFileBytes(dir / name, text);
    }
}

const std::string BannerEnd = "***********************************************************************\n\n";

struct PipedPicker : ::testing::Test {
    TempDir Work;
    void SetUp() override {
        for (const char* n : {"a.txt", "b.txt", "c.txt"}) WriteFileBytes(Work / n, std::string("some ") + n + "\n");
    }
};

TEST_F(PipedPicker, ConvertsWhatTheKeysPickAndEndsAsTheyEnd) {
    struct {
        const char* What;
        const char* Program;
        std::vector<std::string> Args;
        std::string Keys;
        int Status;
        std::map<std::string, std::string> Files;
    } cases[] = {
        {"entry 2, then Esc as the last byte", MIXCASE_PATH, {}, "2\r\x1b", 0, {{"b.txt", "Some B.Txt\n"}}},
        {"the mode asked for each file", CASECONV_PATH, {}, "1\ru3\rd\x1b", 0,
         {{"a.txt", "SOME A.TXT\n"}, {"c.txt", "some c.txt\n"}}},
        {"keys after a directory not found", CASECONV_PATH, {"u"}, "NOSUCH\r2\r\x1b", 0, {{"b.txt", "SOME B.TXT\n"}}},
        {"a pick behind a page key", MIXCASE_PATH, {}, "\x1b[6~2\r\x1b", 0, {{"b.txt", "Some B.Txt\n"}}},
        {"the end of input with no Esc: Ctrl-C's end", MIXCASE_PATH, {}, "2\r", 255, {{"b.txt", "Some B.Txt\n"}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.What);
        for (const char* n : {"a.txt", "b.txt", "c.txt"}) WriteFileBytes(Work / n, std::string("some ") + n + "\n");
        ProgramOptions options;
        options.Directory = Work.Path();
        options.Input = c.Keys;
        ProgramResult r = RunProgramProcess(c.Program, c.Args, options);
        EXPECT_EQ(r.ExitCode, c.Status) << r.Out;
        if (c.Status == 0) {
            EXPECT_EQ(r.Err, "") << "a run that ends well says nothing on standard error";
            EXPECT_GE(r.Out.size(), BannerEnd.size());
            EXPECT_EQ(r.Out.substr(r.Out.size() - BannerEnd.size()), BannerEnd) << "the banner ends the run";
        }
        for (const char* n : {"a.txt", "b.txt", "c.txt"}) {
            auto it = c.Files.find(n);
            EXPECT_EQ(ReadFileBytes(Work / n), it != c.Files.end() ? it->second : std::string("some ") + n + "\n") << n;
        }
        EXPECT_EQ(ListDirectory(Work.Path()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    }
}

// Page keys from a pipe are taken, not left waiting to turn the page again.
TEST_F(PipedPicker, PageKeysTurnOnePageEach) {
    for (int i = 1; i <= 130; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "N%03d.TXT", i);
        WriteFileBytes(Work / name, "n text\n");
    }
    ProgramOptions options;
    options.Directory = Work.Path();
    options.Input = "\x1b[6~\x1b[6~\x1b[5~\x1b";  // PgDn, PgDn, PgUp, Esc
    ProgramResult r = RunProgramProcess(MIXCASE_PATH, {}, options);
    EXPECT_EQ(r.ExitCode, 0);
    std::vector<std::string> firsts;
    for (size_t at = r.Out.find("\n1"); at != std::string::npos; at = r.Out.find("\n", at + 1)) {
        size_t end = r.Out.find(' ', at + 1);
        std::string first = r.Out.substr(at + 1, end - at - 1);
        if (first == "1" || first == "61" || first == "121") firsts.push_back(first);
    }
    EXPECT_EQ(firsts, (std::vector<std::string>{"1", "61", "121", "61"})) << r.Out;
}

// Output on a terminal, input from a pipe that stays open: the Esc is
// settled by its pause, not by the end of input.
TEST_F(PipedPicker, EscThatIsNotTheEndOfInputOnATerminal) {
    SKIP_UNLESS_TMUX();
    TmuxTerminal t;
    TmuxOptions options;
    options.WorkingDirectory = Work.Path();
    options.PipedInput = true;
    ASSERT_TRUE(t.Start({MIXCASE_PATH}, options));
    t.WriteInput("2\r");
    ASSERT_TRUE(t.WaitFor([&](const std::string&) { return ReadFileBytes(Work / "b.txt") == "Some B.Txt\n"; }));
    t.WriteInput("\x1b");
    ASSERT_TRUE(t.WaitForText("Anselm Q Dorwick")) << t.Capture();
    EXPECT_EQ(t.ExitStatus(), 0);
    t.CloseInput();
}

// On a terminal the keys that wait when a page starts are thrown away:
// here "2" and Enter behind a PgDn, sent in one write, which a pipe would
// take as a pick. The next page shows only after the drop.
TEST_F(PipedPicker, TypeAheadOnATerminalIsDropped) {
    SKIP_UNLESS_TMUX();
    MakeNumbered(Work, "N%03d.TXT", 61, "n text\n");
    TmuxTerminal t;
    TmuxOptions options;
    options.WorkingDirectory = Work.Path();
    ASSERT_TRUE(t.Start({MIXCASE_PATH}, options));
    ASSERT_TRUE(t.WaitForText("FILENUMBER (OR NEW DIRECTORY) ?"));
    t.SendBytes("\x1b[6~2\r");
    ASSERT_TRUE(t.WaitFor([](const std::string& s) { return s.rfind("\n61 N061.TXT") != std::string::npos; }))
        << t.Capture();
    t.SendKeys({"Escape"});
    ASSERT_TRUE(t.WaitForText("Anselm Q Dorwick")) << t.Capture();
    EXPECT_EQ(t.ExitStatus(), 0);
    EXPECT_EQ(ReadFileBytes(Work / "N002.TXT"), "n text\n");
}

}  // namespace

namespace {

// The text a page writes into a pipe goes out in one write a frame, not
// a write for each entry and blank: the page of 53 entries and then, after
// Esc, the banner.
TEST_F(PipedPicker, APageIsOneWrite) {
    SKIP_UNLESS_STRACE();
    MakeNumbered(Work, "f%d.txt", 50, "x\n");
    TempDir traces;
    std::string trace = traces / "writes";
    ProgramOptions options;
    options.Directory = Work.Path();
    options.Input = "\x1b";
    options.Prefix = {"strace", "-qq", "-o", trace, "-e", "trace=write", "-e", "signal=none"};
    options.Environment = {"ASAN_OPTIONS=detect_leaks=0"};
    ProgramResult r = RunProgramProcess(CASECONV_PATH, {"u"}, options);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    ASSERT_NE(r.Out.find("53 f9.txt"), std::string::npos) << r.Out;
    std::string log = ReadFileBytes(trace);
    int writes = 0;
    for (size_t at = log.find("write(1,"); at != std::string::npos; at = log.find("write(1,", at + 1)) ++writes;
    EXPECT_EQ(writes, 2) << log;
}

}  // namespace
