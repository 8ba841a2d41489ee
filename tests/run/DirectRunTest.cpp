// The programs run as processes on real files, as a user's shell runs them.
#include "support/SampleTexts.h"
#include "faults/FaultHarness.h"
#include "support/ProgramRun.h"
#include "support/Requirements.h"
#include "support/SharedTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

struct DirectRun : ::testing::Test {
    SharedTempDir Work;  // one of the runs is another user's
    ProgramResult Run(const std::vector<std::string>& args, const char* program = CASECONV_PATH) {
        ProgramOptions options;
        options.Directory = Work.Path();
        return RunProgramProcess(program, args, options);
    }
    std::string File(const std::string& name) { return ReadFileBytes(Work / name); }
};

TEST_F(DirectRun, ConvertsInPlaceInEachMode) {
    struct { std::vector<std::string> Args; std::string Expected; } cases[] = {
        {{"u", "a.txt"}, SampleUp},
        {{"D", "a.txt"}, SampleDown},
        {{"m", "a.txt"}, SampleMixed},
        {{"upper", "a.txt"}, SampleUp},     // only the first letter counts
        {{"Mixed", "a.txt"}, SampleMixed},
        {{"u", "a.txt", "b.txt", "c.txt"}, SampleUp},  // a fourth parameter: the third is ignored
    };
    for (auto& c : cases) {
        WriteFileBytes(Work / "a.txt", Sample);
        ProgramResult r = Run(c.Args);
        EXPECT_EQ(r.ExitCode, 0) << c.Args[0];
        EXPECT_EQ(File("a.txt"), c.Expected) << c.Args[0];
        EXPECT_EQ(r.Out, Banner);
        EXPECT_EQ(ListDirectory(Work.Path()), std::vector<std::string>{"a.txt"}) << "no scratch file left";
    }
}

TEST_F(DirectRun, RejectsABadModeLetterAndTouchesNothing) {
    // "-u" is a mode only after "--"; before, an unknown option.
    for (std::string mode : {"x", "/u", "", "7", "-u"}) {
        WriteFileBytes(Work / "a.txt", Sample);
        ProgramResult r = Run({"--", mode, "a.txt"});
        EXPECT_EQ(r.ExitCode, 1) << mode;
        EXPECT_EQ(r.Out, "INVALID PARAMETER " + mode + "\n");
        EXPECT_EQ(File("a.txt"), Sample);
    }
}

TEST_F(DirectRun, ShowsControlBytesOfAParameterAsGlyphs) {
    ProgramResult r = Run({"x\x1b[2J\x07"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, "INVALID PARAMETER x\u241b[2J\u2407\n");
}

TEST_F(DirectRun, FileOfAnotherDirectoryIsCopiedIntoTheStartDirectory) {
    mkdir((Work / "sub").c_str(), 0755);
    WriteFileBytes(Work / "sub/b.txt", Sample);
    WriteFileBytes(Work / "b.txt", "old text that is longer than the new one, by far, really");
    ProgramResult r = Run({"u", "sub/b.txt"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(File("sub/b.txt"), Sample);
    EXPECT_EQ(File("b.txt"), SampleUp);
    EXPECT_EQ(ListDirectory(Work.Path()), (std::vector<std::string>{"b.txt", "sub"}));
    // With a path that goes up and down again, and through "..".
    r = Run({"d", "./sub/../sub/b.txt"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(File("b.txt"), SampleDown);
}

TEST_F(DirectRun, ThirdParameterNamesTheOutput) {
    mkdir((Work / "out").c_str(), 0755);
    WriteFileBytes(Work / "a.txt", Sample);
    ProgramResult r = Run({"m", "a.txt", "new.txt"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(File("new.txt"), SampleMixed);
    EXPECT_EQ(File("a.txt"), Sample);
    // An existing output in another directory is replaced there, its
    // scratch file beside it.
    WriteFileBytes(Work / "out/x.txt", "previous");
    chmod((Work / "out/x.txt").c_str(), 0640);
    r = Run({"u", "a.txt", "out/x.txt"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(File("out/x.txt"), SampleUp);
    EXPECT_EQ(ListDirectory(Work / "out"), std::vector<std::string>{"x.txt"});
    struct stat st;
    ASSERT_EQ(stat((Work / "out/x.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the replaced file's mode is kept";
    // The output is the input itself.
    r = Run({"d", "a.txt", "a.txt"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(File("a.txt"), SampleDown);
    EXPECT_EQ(ListDirectory(Work.Path()), (std::vector<std::string>{"a.txt", "new.txt", "out"}));
}

TEST_F(DirectRun, OutputThatIsNoRegularFileIsRefused) {
    mkdir((Work / "sub").c_str(), 0755);
    WriteFileBytes(Work / "sub/b.txt", Sample);
    mkdir((Work / "b.txt").c_str(), 0755);
    ASSERT_EQ(mkfifo((Work / "fifo").c_str(), 0644), 0);
    for (std::vector<std::string> args : {std::vector<std::string>{"u", "sub/b.txt"},
                                          std::vector<std::string>{"u", "sub/b.txt", "fifo"},
                                          std::vector<std::string>{"u", "sub/b.txt", "/dev/null"}}) {
        ProgramResult r = Run(args);
        EXPECT_EQ(r.ExitCode, 1) << args.back();
        EXPECT_EQ(r.Out, "Output file open error\n");
    }
    EXPECT_EQ(File("sub/b.txt"), Sample);
    EXPECT_EQ(ListDirectory(Work.Path()), (std::vector<std::string>{"b.txt", "fifo", "sub"}));
}

// An entry at a scratch-like name is no one's the run knows of: never
// reused, never removed, and no reason to refuse the file beside it.
TEST_F(DirectRun, LeftoverScratchFileIsNeverReused) {
    WriteFileBytes(Work / "a.txt", Sample);
    WriteFileBytes(Work / "!0!1!2!3", "someone else's");
    ProgramResult r = Run({"u", "a.txt"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(File("a.txt"), SampleUp);
    EXPECT_EQ(File("!0!1!2!3"), "someone else's");
    EXPECT_EQ(ListDirectory(Work.Path()), (std::vector<std::string>{"!0!1!2!3", "a.txt"}));
}

// Single runs side by side in one directory each take a scratch name of
// their own: none refuses another.
TEST_F(DirectRun, ParallelRunsInOneDirectoryAllConvert) {
    constexpr int Files = 40;
    // "fN.txt", appended in place (gcc 12's restrict check misreads a
    // literal put before a string in the optimised build).
    auto name = [](int i) {
        std::string n = "f";
        n += std::to_string(i);
        n += ".txt";
        return n;
    };
    for (int i = 0; i < Files; ++i) WriteFileBytes(Work / name(i), Sample);
    ProgramOptions options;
    options.Directory = Work.Path();
    ProgramResult r = RunProgramProcess("/bin/sh", {"-c", "ls f*.txt | xargs -P 8 -n 1 \"$0\" u", CASECONV_PATH}, options);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    for (int i = 0; i < Files; ++i) EXPECT_EQ(File(name(i)), SampleUp) << i;
    EXPECT_EQ(ListDirectory(Work.Path()).size(), static_cast<size_t>(Files)) << "no scratch file left";
}

TEST_F(DirectRun, ChunkBoundariesKeepWordsWhole) {
    // Sizes around the 32,767-byte chunk, with a word across each boundary.
    for (size_t size : {size_t(0), size_t(1), size_t(32766), size_t(32767), size_t(32768), size_t(100000)}) {
        std::string text;
        while (text.size() < size) text += "wORD ";
        text.resize(size);
        if (size > 32770) text.replace(32765, 6, "ABCDEF");  // one word over the boundary
        std::string expected = text;
        bool start = true;
        for (char& c : expected) {
            bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (letter) c = start ? static_cast<char>(toupper(c)) : static_cast<char>(tolower(c));
            start = !(letter || c == '\'');
        }
        WriteFileBytes(Work / "big.txt", text);
        ProgramResult r = Run({"m", "big.txt"});
        EXPECT_EQ(r.ExitCode, 0) << size;
        std::string got = File("big.txt");
        EXPECT_EQ(got.size(), size);
        EXPECT_TRUE(got == expected) << "size " << size;
        if (size > 32770) {
            EXPECT_EQ(got.substr(32765, 6), "Abcdef");
        }
    }
}

TEST_F(DirectRun, MixcaseTakesTheTargetFirst) {
    struct { std::vector<std::string> Args; std::string Output; } cases[] = {
        {{"a.txt"}, "a.txt"},
        {{"a.txt", "out.txt"}, "out.txt"},
        {{"a.txt", "out.txt", "more"}, "a.txt"},  // three parameters: the second is ignored
    };
    for (auto& c : cases) {
        WriteFileBytes(Work / "a.txt", Sample);
        unlink((Work / "out.txt").c_str());
        ProgramResult r = Run(c.Args, MIXCASE_PATH);
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_EQ(r.Out, Banner);
        EXPECT_EQ(File(c.Output), SampleMixed) << c.Args.size();
        if (c.Output != "a.txt") {
            EXPECT_EQ(File("a.txt"), Sample);
        }
    }
}

// Root opens any file for writing, so as root the program runs as nobody.
TEST_F(DirectRun, ReadOnlySourceConvertsIntoACopy) {
    SKIP_UNLESS(!IsRoot() || HaveTool("setpriv"), "setpriv is not installed");
    SKIP_UNLESS_REACHABLE(Work);
    mkdir((Work / "sub").c_str(), 0755);
    WriteFileBytes(Work / "sub/r.txt", Sample);
    chmod((Work / "sub/r.txt").c_str(), 0444);
    ASSERT_TRUE(GiveToUnprivileged(Work.Path()));
    ProgramOptions options;
    options.Directory = Work.Path();
    options.Prefix = UnprivilegedPrefix();
    ProgramResult r = RunProgramProcess(CASECONV_PATH, {"u", "sub/r.txt"}, options);
    EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_EQ(File("r.txt"), SampleUp);
    EXPECT_EQ(File("sub/r.txt"), Sample);
}

TEST_F(DirectRun, FailedRenameEndsWithTheRuntimeErrorReport) {
    SKIP_UNLESS_STRACE();
    WriteFileBytes(Work / "a.txt", Sample);
    ProgramOptions options;
    options.Directory = Work.Path();
    options.Prefix = {"strace", "-f", "-o", "/dev/null", "-e", "inject=renameat2:error=EACCES"};
    options.Environment = {"ASAN_OPTIONS=detect_leaks=0"};
    ProgramResult r = RunProgramProcess(CASECONV_PATH, {"u", "a.txt"}, options);
    EXPECT_EQ(r.ExitCode, 5);
    EXPECT_TRUE(::testing::internal::RE::FullMatch(r.Out, "Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n"))
        << r.Out;
    EXPECT_EQ(File("a.txt"), Sample);
    EXPECT_EQ(ListDirectory(Work.Path()), std::vector<std::string>{"a.txt"});
}

}  // namespace

namespace {

// Started with its standard files closed, the program still converts: a file
// that would take descriptor 0 is no failure, and no message lands in it.
TEST(DirectRunClosedStandardFiles, ConvertsTheFileAndNothingElse) {
    TempDir work;
    const std::string text(100000, 'a');
    WriteFileBytes(work / "a.txt", text);
    std::string command = "cd " + ShellQuote(work.Path()) + " && exec " + ShellQuote(CASECONV_PATH) + " u a.txt <&- >&- 2>&-";
    int status = system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadFileBytes(work / "a.txt"), std::string(100000, 'A'));
    std::string copy = "cd " + ShellQuote(work.Path()) + " && mkdir -p sub && cp a.txt sub/b.txt && exec " +
                       ShellQuote(CASECONV_PATH) + " d sub/b.txt <&- >&-";
    status = system(copy.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadFileBytes(work / "b.txt"), text);
}

}  // namespace

namespace {

// Killed half way through a new copy, the run leaves no half file under
// the output's name: only its scratch file, and the source as it was.
TEST(DirectRunKilled, NewOutputNeverShowsHalfWritten) {
    SKIP_UNLESS_STRACE();
    TempDir work;
    mkdir((work / "sub").c_str(), 0755);
    const std::string text(200000, 'q');
    WriteFileBytes(work / "sub/b.txt", text);
    ProgramOptions options;
    options.Directory = work.Path();
    options.Prefix = StracePrefix("/dev/null", {work / TracedScratch, work / "b.txt"},
                                  {"trace=writev", "inject=writev:signal=SIGKILL:when=2"});
    options.Environment = {"ASAN_OPTIONS=detect_leaks=0"};
    ProgramResult r = RunProgramProcess(CASECONV_PATH, {"u", "sub/b.txt"}, options);
    EXPECT_EQ(r.Signal == SIGKILL || r.ExitCode == 128 + SIGKILL, true) << r.ExitCode << " " << r.Signal;
    EXPECT_FALSE(FileExists(work / "b.txt"));
    EXPECT_EQ(ReadFileBytes(work / "sub/b.txt"), text);
}

}  // namespace
