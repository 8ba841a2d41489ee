// Parameters no one would type on purpose: control bytes, escape
// sequences, invalid UTF-8, line ends, 10,000 bytes, paths deeper than the
// host allows. They are shown as visible glyphs, never sent raw, and they
// never make the program write where it was not asked to.
#include "faults/FaultHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct BadWord {
    const char* What;
    std::string Bytes;
};

std::string Repeat(const std::string& piece, size_t size) {
    std::string s;
    while (s.size() < size) s += piece;
    s.resize(size);
    return s;
}

const std::vector<BadWord>& BadWords() {
    static const std::vector<BadWord> All = {
        {"control bytes", "a\x01\x02\x7f\x08\x0c" "b"},
        {"escape sequences", "x\x1b]0;PWNED\x07\x1b[6n\x1bP1$r\x1b\\\x1b[2J\xc2\x9b" "31m"},
        {"invalid UTF-8", "\xff\xfe\xc3(\xed\xa0\x80\xf8\x88\x80\x80\x80z"},
        {"line ends", "line1\nline2\r\nline3"},
        {"10,000 bytes", Repeat("x", 10000)},
        {"10,000 bytes of sequences", Repeat("\x1b[2J\x07\x1b]2;T\x07", 10000)},
    };
    return All;
}

bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + static_cast<size_t>(n) > s.size()) return false;
        for (int k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0xC0) != 0x80) return false;
        i += static_cast<size_t>(n);
    }
    return true;
}

// Plain output (a pipe): UTF-8 lines, no control byte but the line end.
std::string PlainOutputProblem(const std::string& out) {
    if (!ValidUtf8(out)) return "not UTF-8";
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7f) return "control byte " + std::to_string(c) + " at " + std::to_string(i);
        if (c == 0xc2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) < 0xa0)
            return "C1 control at " + std::to_string(i);
    }
    return {};
}

struct BadParameters : ::testing::Test {
    TempDir Work;
    Snapshot Before;
    void SetUp() override {
        WriteFileBytes(Work / "a.txt", SampleText(2000));
        Before = TakeSnapshot(Work.Path());
    }
    Outcome Run(const std::string& program, const std::vector<std::string>& args) {
        FaultRun run;
        run.Program = program;
        run.Args = args;
        run.Directory = Work.Path();
        return RunFault(run);
    }
};

TEST_F(BadParameters, AsTheModeLetterAreRefusedAndShown) {
    for (const BadWord& w : BadWords()) {
        Outcome o = Run(CASECONV_PATH, {w.Bytes, "a.txt"});
        EXPECT_EQ(o.Result.Out.rfind("INVALID PARAMETER ", 0), 0u) << w.What;
        EXPECT_EQ(o.Result.ExitCode, 1) << w.What;
        EXPECT_EQ(PlainOutputProblem(o.Result.Out), "") << w.What;
        EXPECT_EQ(o.Result.Out.find('\n'), o.Result.Out.size() - 1) << w.What << ": one line";
        EXPECT_EQ(DescribeChanges(Before, TakeSnapshot(Work.Path())), "") << w.What;
        EXPECT_EQ(o.Sanitizer, "") << w.What;
    }
}

// A target that is no file is a directory to pick from; one that does not
// exist is reported there ("Path Not Found ", with its pause), so each word
// is a case of its own, run beside the others.
struct BadTarget : BadParameters, ::testing::WithParamInterface<size_t> {};

TEST_P(BadTarget, ThatIsNoFileChangesNothing) {
    const BadWord& w = BadWords()[GetParam()];
    for (auto [program, args] : {std::pair<const char*, std::vector<std::string>>{CASECONV_PATH, {"u", w.Bytes}},
                                 {MIXCASE_PATH, {w.Bytes, "out.txt"}}}) {
        Outcome o = Run(program, args);
        EXPECT_EQ(PlainOutputProblem(o.Result.Out), "") << w.What;
        EXPECT_EQ(DescribeChanges(Before, TakeSnapshot(Work.Path())), "") << w.What;
        EXPECT_EQ(o.Sanitizer, "") << w.What;
    }
}

INSTANTIATE_TEST_SUITE_P(Words, BadTarget, ::testing::Range(size_t(0), BadWords().size()));

TEST_F(BadParameters, AsTheNamesOfRealFilesConvertThem) {
    for (const BadWord& w : BadWords()) {
        if (w.Bytes.size() > NAME_MAX) continue;  // no such file can exist
        const std::string text = SampleText(3000);
        WriteFileBytes(Work / w.Bytes, text);
        Outcome o = Run(CASECONV_PATH, {"d", w.Bytes});
        EXPECT_EQ(o.Result.ExitCode, 0) << w.What << ": " << o.Result.Out;
        EXPECT_TRUE(ReadFileBytes(Work / w.Bytes) == Converted(text, 'D')) << w.What;
        EXPECT_EQ(PlainOutputProblem(o.Result.Out), "") << w.What;
        unlink((Work / w.Bytes).c_str());
    }
    EXPECT_EQ(DescribeChanges(Before, TakeSnapshot(Work.Path())), "");
}

TEST_F(BadParameters, AsTheOutputMakeThatFileOrNone) {
    for (const BadWord& w : BadWords()) {
        Outcome o = Run(CASECONV_PATH, {"m", "a.txt", w.Bytes});
        Snapshot expected = Before;
        if (w.Bytes.size() > NAME_MAX) {
            EXPECT_EQ(o.Result.Out, "Output file open error\n") << w.What;
            EXPECT_EQ(o.Result.ExitCode, 1) << w.What;
        } else {
            EXPECT_EQ(o.Result.ExitCode, 0) << w.What << ": " << o.Result.Out;
            EntryState made = Before.at("a.txt");
            made.Bytes = Converted(made.Bytes, 'M');
            expected[w.Bytes] = made;
            Snapshot after = TakeSnapshot(Work.Path());
            if (after.count(w.Bytes)) expected[w.Bytes].Mode = after[w.Bytes].Mode;
        }
        EXPECT_EQ(DescribeChanges(expected, TakeSnapshot(Work.Path())), "") << w.What;
        unlink((Work / w.Bytes).c_str());
    }
}

// In a terminal, the programs' own sequences are the only ones that reach
// it: no title change, no status request, no screen clear from a name.
TEST(BadParametersInATerminal, ReachItAsGlyphs) {
    SKIP_UNLESS_TMUX();
    TempDir work;
    LogDirectory logs;
    const std::string sequences = "x\x1b]0;PWNED\x07\x1b[6n\x1b[2J";
    const std::string name = "e" + sequences + ".txt";
    WriteFileBytes(work / name, "some text\n");
    struct {
        const char* What;
        std::vector<std::string> Argv;
        int Status;
        std::string Shown;
    } cases[] = {
        {"a bad mode letter", {CASECONV_PATH, sequences}, 1,
         "INVALID PARAMETER x\u241b]0;PWNED\u2407\u241b[6n\u241b[2J"},
        {"a file whose name holds them", {MIXCASE_PATH, name}, 0, "A vQOZomatic release"},
    };
    for (auto& c : cases) {
        TmuxTerminal terminal;
        TmuxOptions options;
        options.WorkingDirectory = work.Path();
        options.Environment = SanitizerSettings(logs.Path(), false);
        options.Recorded = true;
        ASSERT_TRUE(terminal.Start(c.Argv, options)) << c.What;
        EXPECT_EQ(terminal.ExitStatus(10000), c.Status) << c.What << "\n" << terminal.Capture();
        EXPECT_NE(terminal.Capture().find(c.Shown), std::string::npos) << c.What << "\n" << terminal.Capture();
        std::string bytes = terminal.StopRecording();
        EXPECT_NE(bytes.find(c.Status == 1 ? "INVALID PARAMETER" : "QOZ"), std::string::npos) << c.What << ": recorded";
        EXPECT_EQ(ForeignControl(bytes), "") << c.What;
        EXPECT_EQ(TerminalTitle(terminal).find("PWNED"), std::string::npos) << c.What;
        EXPECT_EQ(terminal.SttyAfter(), terminal.SttyBefore()) << c.What;
        EXPECT_EQ(TakeSanitizerLogs(logs.Path()), "") << c.What;
    }
    EXPECT_EQ(ReadFileBytes(work / name), "Some Text\n");
}

// A tree of directories deeper than the host's path limit, made and
// walked one step at a time.
struct DeepTree : ::testing::Test {
    TempDir Dir;
    std::string Base = RealPath(Dir.Path());
    std::string Relative;  // from Base to the deepest directory
    const std::string Text = SampleText(1000);

    void SetUp() override {
        SKIP_UNLESS(HaveTool("perl"), "perl is not installed");
    }

    // Directories of 200-byte names until Relative is exactly length bytes.
    void Make(size_t length, const std::string& firstName = std::string(200, 'd')) {
        int fd = open(Base.c_str(), O_RDONLY | O_DIRECTORY);
        std::string name = firstName;
        while (Relative.size() < length) {
            size_t left = length - Relative.size() - (Relative.empty() ? 0 : 1);
            if (left <= 255) name.assign(left, 'd');  // the last one takes the rest
            mkdirat(fd, name.c_str(), 0755);
            int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
            close(fd);
            fd = next;
            Relative += (Relative.empty() ? "" : "/") + name;
            name = std::string(200, 'd');
        }
        int f = openat(fd, "f.txt", O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(write(f, Text.data(), Text.size()), static_cast<ssize_t>(Text.size()));
        close(f);
        close(fd);
    }

    // What the deepest directory holds, name and bytes.
    std::string DeepestListing() {
        std::string command = "cd " + ShellQuote(Base) + " && perl -e 'for (split m{/}, shift) { chdir $_ or exit 9 } "
                              "for (sort glob(\"* .[!.]*\")) { next unless -e; open F, $_; local $/; "
                              "print \"$_=\", <F>, \"\\n\" }' " +
                              ShellQuote(Relative);
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
            pclose(p);
        }
        return out;
    }

    // Runs the program with the deepest directory as its current one.
    Outcome RunDeep(const std::vector<std::string>& args, std::vector<std::string> strace = {}) {
        FaultRun run;
        run.Args = args;
        run.Directory = Base;
        run.Prefix = strace;
        run.UnderStrace = !strace.empty();
        run.Prefix.insert(run.Prefix.end(), {"perl", "-e", "for (split m{/}, shift) { chdir $_ or exit 9 } "
                                                           "exec {$ARGV[0]} @ARGV or exit 127",
                                             Relative});
        return RunFault(run);
    }
};

TEST_F(DeepTree, PathThatExpandsBeyondTheLimitIsNotFound) {
    // Short enough to be a parameter, too long once the current directory
    // is put before it; one directory has an escape sequence in its name.
    Make(PATH_MAX - 1 - 6 - 10, "esc\x1b[2J" + std::string(193, 'd'));
    ASSERT_GT(Base.size() + 1 + Relative.size() + 6, size_t(PATH_MAX - 1));
    std::string listing = DeepestListing();
    ASSERT_NE(listing.find("f.txt="), std::string::npos);
    FaultRun run;
    run.Args = {"u", Relative + "/f.txt"};
    run.Directory = Base;
    Outcome o = RunFault(run);
    EXPECT_EQ(o.Result.Out.rfind("file not found- ", 0), 0u) << o.Result.Out.substr(0, 80);
    EXPECT_EQ(o.Result.ExitCode, 1);
    EXPECT_EQ(PlainOutputProblem(o.Result.Out), "");
    EXPECT_EQ(DeepestListing(), listing);
    EXPECT_EQ(ListDirectory(Base).size(), 1u) << "nothing new beside the tree";
    EXPECT_EQ(o.Sanitizer, "");
}

// From a current directory the host cannot name (deeper than its limit),
// a run still works relative to the directory it holds: a bare name is
// converted in place, a file named by its full path is copied in. Nothing
// is read or written by a name made up without it, such as one in the
// root directory.
TEST_F(DeepTree, CurrentDirectoryBeyondTheLimitIsStillWorkedIn) {
    Make(PATH_MAX + 300);
    std::string unique = "caseconv-fault-" + std::to_string(getpid()) + ".txt";
    WriteFileBytes(Base + "/" + unique, Text);
    std::vector<std::string> guard;
    std::string trace = Dir / "trace";
    // The guard, where strace can trace: no call on a name in the root.
    if (CanTrace()) guard = StracePrefix(trace, {"/" + unique, "/f.txt"}, {"inject=%file:error=EROFS"});
    else EXPECT_FALSE(InContinuousIntegration()) << "strace is needed in CI";

    Outcome o = RunDeep({"u", "f.txt"}, guard);
    EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Out << o.Result.Err;
    o = RunDeep({"u", Base + "/" + unique}, guard);
    EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Out << o.Result.Err;
    std::string converted = Converted(Text, 'U');
    EXPECT_EQ(DeepestListing(), unique + "=" + converted + "\n" + "f.txt=" + converted + "\n");
    EXPECT_EQ(ReadFileBytes(Base + "/" + unique), Text);
    EXPECT_EQ(o.Sanitizer, "");
    if (!guard.empty()) {
        std::string calls = ReadFileBytes(trace);
        EXPECT_EQ(calls.find("\"/" + unique), std::string::npos) << calls;
        EXPECT_EQ(calls.find("\"/f.txt"), std::string::npos) << calls;
    }
}

TEST(RemovedDirectory, FormsNoPath) {
    TempDir dir;
    std::string unique = "caseconv-fault-" + std::to_string(getpid()) + ".txt";
    WriteFileBytes(dir / unique, "text\n");
    FaultRun run;
    run.Args = {"u", RealPath(dir / unique)};
    run.Directory = dir.Path();
    std::string trace = dir / "trace";
    if (CanTrace()) {
        run.Prefix = StracePrefix(trace, {"/" + unique}, {"inject=%file:error=EROFS"});
        run.UnderStrace = true;
    } else {
        EXPECT_FALSE(InContinuousIntegration()) << "strace is needed in CI";
    }
    run.Prefix.insert(run.Prefix.end(), {"sh", "-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$@\"", "sh"});
    Outcome o = RunFault(run);
    EXPECT_EQ(o.Result.Out, "Output file open error\n");
    EXPECT_EQ(o.Result.ExitCode, 1);
    EXPECT_EQ(ReadFileBytes(dir / unique), "text\n");
    if (run.UnderStrace) {
        std::string calls = ReadFileBytes(trace);
        EXPECT_EQ(calls.find("\"/" + unique), std::string::npos) << calls;
    }
}

}  // namespace

namespace {

// Standard input that is no terminal belongs to the script that runs the
// program: a loop reading file names, a file of any bytes.
TEST(ScriptInput, IsLeftToTheScript) {
    TempDir work;
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) WriteFileBytes(work / n, "some text\n");
    FaultRun loop;
    loop.Program = "sh";
    loop.Args = {"-c", std::string("while read f; do ") + CASECONV_PATH + " u \"$f\" >/dev/null || exit 9; done"};
    loop.Directory = work.Path();
    loop.Input = "a.txt\nb.txt\nc.txt\n";
    Outcome o = RunFault(loop);
    EXPECT_EQ(o.Result.ExitCode, 0);
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(ReadFileBytes(work / n), "SOME TEXT\n") << n;

    // Bytes that would be Ctrl-C or Esc at a keyboard mean nothing here.
    FaultRun run;
    run.Args = {"d", "a.txt"};
    run.Directory = work.Path();
    run.Input = std::string("\x03\x1b\x1b[A\x00q", 7);
    o = RunFault(run);
    EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Out;
    EXPECT_EQ(ReadFileBytes(work / "a.txt"), "some text\n");
}

}  // namespace
