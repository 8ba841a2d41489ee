// The Windows programs end to end under wine: every form once with its
// bytes checked, the failures' lines and statuses, patterns and long paths
// as cmd gives them, and a file another program holds open. The programs
// are the cross-built ones (the windows preset); wine runs them in the
// prefix that WINEPREFIX names.
#include "wine/WineRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each form once: in place, a copy into the directory the run starts in, an
// output parameter, the filter, the filter into a file, mixcase.
TEST_F(WineRun, EveryFormConvertsByteForByte) {
    struct Form {
        const char* Name;
        std::string Exe;
        std::vector<std::string> Args;
        bool FromStandardInput;
        const char* Output;  // "" for standard output
        const std::string& Expected;
    };
    const Form forms[] = {
        {"in place", Caseconv, {"u", "a.txt"}, false, "a.txt", SampleUp},
        {"a copy here", Caseconv, {"d", "sub/a.txt"}, false, "a.txt", SampleDown},
        {"an output parameter", Caseconv, {"m", "a.txt", "out.txt"}, false, "out.txt", SampleMixed},
        {"the filter", Caseconv, {"u", "-"}, true, "", SampleUp},
        {"the filter into a file", Caseconv, {"d", "-", "out.txt"}, true, "out.txt", SampleDown},
        {"mixcase in place", Mixcase, {"a.txt"}, false, "a.txt", SampleMixed},
    };
    for (const Form& f : forms) {
        TempDir dir;
        WriteFileBytes(dir / "a.txt", Sample);
        ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
        WriteFileBytes(dir / "sub/a.txt", Sample);
        ProgramResult r = Run(f.Exe, f.Args, f.FromStandardInput ? Sample : std::string(), dir.Path());
        EXPECT_EQ(r.ExitCode, 0) << f.Name << "\n" << r.Err;
        EXPECT_EQ(r.Err, "") << f.Name;
        std::string converted = std::string(f.Output).empty() ? r.Out : ReadFileBytes(dir / f.Output);
        EXPECT_EQ(converted, f.Expected) << f.Name;
        if (!f.FromStandardInput) {
            EXPECT_NE(r.Out.find(Banner), std::string::npos) << f.Name;
        }
        EXPECT_EQ(ScratchIn(dir.Path()), "") << f.Name;
    }
}

TEST_F(WineRun, HelpAndVersionAnswerOnStandardOutput) {
    ProgramResult help = Run(Caseconv, {"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_EQ(help.Out.rfind("Usage: caseconv ", 0), 0u) << help.Out;
    ProgramResult version = Run(Mixcase, {"--version"});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Out.rfind("mixcase 1.0", 0), 0u) << version.Out;
}

// The failure line names the file and gives Windows's own reason.
TEST_F(WineRun, AMissingFileFailsWithItsLine) {
    ProgramResult r = Run(Caseconv, {"u", "missing.txt"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out.rfind("Path Not Found", 0), 0u) << r.Out;
    ASSERT_EQ(r.Err.rfind("caseconv: missing.txt: ", 0), 0u) << r.Err;
    EXPECT_GT(r.Err.size(), std::string("caseconv: missing.txt: \n").size()) << "a reason is given";
    EXPECT_EQ(Occurrences(r.Err, "\n"), 1u) << r.Err;
    EXPECT_EQ(r.Err.back(), '\n');
}

TEST_F(WineRun, ManyFilesConvertTheTextsAndLeaveABinaryFile) {
    const std::string binary = "\x00\x01\x02 not text at all"s;
    // NUL makes a file binary here: the text has none.
    Make("a.txt", "don't STOP x-ray\r\nO'NEIL \xC3\xA9t\xC3\xA9\n");
    Make("b.txt", "second one\n");
    Make("c.dat", binary);
    ProgramResult r = Run(Caseconv, {"-i", "u", "a.txt", "c.dat", "b.txt"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(Read("a.txt"), "DON'T STOP X-RAY\r\nO'NEIL \xC3\xA9T\xC3\xA9\n");
    EXPECT_EQ(Read("b.txt"), "SECOND ONE\n");
    EXPECT_EQ(Read("c.dat"), binary);
    EXPECT_EQ(r.Err, "caseconv: c.dat: binary, left as it is\n");
    EXPECT_EQ(ScratchIn(Path("")), "");
}

// The program as cmd starts it, the line given as a user types it.
std::string WindowsPath(const std::string& path) {
    std::string windows = "Z:" + path;
    for (char& c : windows)
        if (c == '/') c = '\\';
    return windows;
}

// cmd expands no pattern: the program does, each in its folder, in the
// order dir lists them and without the files dir hides (a dot file under
// wine); folders are no files to convert. A pattern that matches nothing
// is a failure of its own; one that names a single file serves the
// single form too.
TEST_F(WineRun, PatternsFromCmdAreExpandedByTheProgram) {
    Make("b.txt", "bee\n");
    Make("A.txt", "ay\n");
    Make("notes.dat", "dat\n");
    Make(".hidden.txt", "hidden\n");
    ASSERT_EQ(::mkdir(Path("folder.txt").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Path("sub").c_str(), 0755), 0);
    Make("sub/c.txt", "see\n");
    ProgramResult r = Run("cmd", {"/c", WindowsPath(Caseconv) + " -i u *.txt *.md sub\\*.txt"});
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_EQ(Read("A.txt"), "AY\n");
    EXPECT_EQ(Read("b.txt"), "BEE\n");
    EXPECT_EQ(Read("sub/c.txt"), "SEE\n");
    EXPECT_EQ(Read("notes.dat"), "dat\n");
    EXPECT_EQ(Read(".hidden.txt"), "hidden\n");
    ASSERT_EQ(r.Err.rfind("caseconv: '*.md': ", 0), 0u) << r.Err;
    EXPECT_EQ(Occurrences(r.Err, "\n"), 1u) << r.Err;

    ProgramResult single = Run("cmd", {"/c", WindowsPath(Caseconv) + " d notes.d?t"});
    EXPECT_EQ(single.ExitCode, 0) << single.Out << single.Err;
    EXPECT_EQ(Read("notes.dat"), "dat\n");
    ProgramResult one = Run("cmd", {"/c", WindowsPath(Caseconv) + " u notes.*"});
    EXPECT_EQ(one.ExitCode, 0) << one.Out << one.Err;
    EXPECT_EQ(Read("notes.dat"), "DAT\n");
}

// A path of 300 characters and more, past Windows's old limit of 260:
// every form reaches the file, by a relative name and by a full one.
TEST_F(WineRun, PathsPastTheOldLimitConvert) {
    std::string relative;
    while (relative.size() < 300) {
        relative += std::string(60, static_cast<char>('a' + relative.size() / 61)) + "/";
        ASSERT_EQ(::mkdir(Path(relative).c_str(), 0755), 0);
    }
    const std::string file = relative + "deep.txt";
    const std::string full = WindowsPath(Path(file));
    ASSERT_GT(full.size(), 300u);
    struct Form {
        std::vector<std::string> Args;
        std::string Output;
        const char* Expected;
    };
    const Form forms[] = {
        {{"u", file}, "deep.txt", "DEEP TEXT\n"},  // a copy into the folder the run starts in
        {{"m", file, relative + "copy.txt"}, relative + "copy.txt", "Deep Text\n"},
        {{"-i", "u", full}, file, "DEEP TEXT\n"},
        {{"-i", "d", file}, file, "deep text\n"},
    };
    for (const Form& f : forms) {
        Make(file, "deep TEXT\n");
        ProgramResult r = Run(Caseconv, f.Args);
        EXPECT_EQ(r.ExitCode, 0) << f.Args[1] << "\n" << r.Out << r.Err;
        EXPECT_EQ(r.Err, "") << f.Args[1];
        EXPECT_EQ(Read(f.Output), f.Expected) << f.Args[1];
        EXPECT_FALSE(FileExists(Path(relative + "!0!1!2!3")));
    }
    // Wine sets no limit of its own: the programs also ask Windows for
    // none, as their manifests say.
    for (const std::string& exe : {Caseconv, Mixcase})
        EXPECT_NE(ReadFileBytes(exe).find("<ws2:longPathAware>true</ws2:longPathAware>"), std::string::npos) << exe;
}

// A replacement keeps the old file's mode under wine, whose access lists
// are drawn from the mode bits.
TEST_F(WineRun, AReplacedFileKeepsItsMode) {
    Make("a.txt", "text\n");
    ASSERT_EQ(::chmod(Path("a.txt").c_str(), 0644), 0);
    ProgramResult r = Run(Caseconv, {"u", "a.txt"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    struct stat st;
    ASSERT_EQ(::stat(Path("a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(Read("a.txt"), "TEXT\n");
}

// Another program holds held.txt open as how says while run starts the
// programs; the holder lets go after.
void HoldWhile(const std::string& directory, const std::string& how, const std::function<void()>& run) {
    int feed[2];
    ASSERT_EQ(pipe(feed), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        dup2(feed[0], STDIN_FILENO);
        close(feed[0]);
        close(feed[1]);
        if (chdir(directory.c_str()) != 0) _exit(9);
        std::vector<std::string> words = {"wine", HoldOpen, "held.txt", "ready", how};
        std::vector<std::string> environment = {"WINEDEBUG=-all"};
        ExecWords(words, environment);
    }
    close(feed[0]);
    bool ready = WaitForPath(directory + "/ready", 20000);
    if (ready) run();
    close(feed[1]);  // the holder lets go
    int status = 0;
    waitpid(holder, &status, 0);
    ::unlink((directory + "/ready").c_str());
    ASSERT_TRUE(ready) << "the holding program did not start";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << how;
}

// A file another program holds open: a viewer's or an indexer's open,
// which shares everything, lets it be converted, single and batch; an
// editor's open for writing, or a reader's that shares no deletion, keeps
// it as it is with the batch's line, refused before any of it is
// converted (never a runtime error after).
TEST_F(WineRun, AFileAnotherProgramHoldsOpen) {
    struct Case {
        const char* How;
        std::vector<std::string> Args;
        int Status;
        const std::string& After;
    };
    const std::string text = "held open\r\nby another\n", up = "HELD OPEN\r\nBY ANOTHER\n";
    const Case cases[] = {
        {"read", {"u", "held.txt"}, 0, up},
        {"read", {"-i", "u", "held.txt"}, 0, up},
        {"write", {"u", "held.txt"}, 1, text},
        {"write", {"-i", "u", "held.txt"}, 1, text},
        {"keep", {"u", "held.txt"}, 1, text},
        {"keep", {"-i", "u", "held.txt"}, 1, text},
    };
    for (const Case& c : cases) {
        std::string form = std::string(c.How) + " " + c.Args[0];
        Make("held.txt", text);
        ProgramResult r;
        HoldWhile(Work.Path(), c.How, [&] { r = Run(Caseconv, c.Args); });
        EXPECT_EQ(r.ExitCode, c.Status) << form << "\n" << r.Out << r.Err;
        EXPECT_EQ(Read("held.txt"), c.After) << form;
        if (c.Status != 0) {
            EXPECT_EQ(r.Err, "caseconv: held.txt: used by another program, left as it is\n") << form;
            EXPECT_EQ(r.Out.find("Runtime error"), std::string::npos) << form << "\n" << r.Out;
        } else {
            EXPECT_EQ(r.Err, "") << form;
        }
        EXPECT_EQ(ScratchIn(Path("")), "") << form;
    }
}

// One file under two names, the output the input itself: Windows's names
// take no case, and "./" is the folder the name is in. Each converts as
// on Linux.
TEST_F(WineRun, TwoNamesOfOneFileConvert) {
    const std::vector<std::string> forms[] = {{"u", "a.txt", "./a.txt"}, {"u", "sub/../a.txt", "a.txt"}};
    for (const auto& args : forms) {
        Make("a.txt", Sample);
        ASSERT_EQ(::mkdir(Path("sub").c_str(), 0755) == 0 || errno == EEXIST, true);
        ProgramResult r = Run(Caseconv, args);
        EXPECT_EQ(r.ExitCode, 0) << args[2] << "\n" << r.Out << r.Err;
        EXPECT_EQ(r.Err, "") << args[2];
        EXPECT_EQ(Read("a.txt"), SampleUp) << args[2];
        EXPECT_EQ(ScratchIn(Path("")), "") << args[2];
    }
}

// Windows's own reasons, not their round trip through Linux's error
// numbers: a missing folder is no missing file.
TEST_F(WineRun, AMissingFolderAndAMissingFileHaveTheirOwnReasons) {
    ProgramResult folder = Run(Caseconv, {"-i", "u", "nodir/a.txt"});
    ProgramResult file = Run(Caseconv, {"-i", "u", "missing.txt"});
    EXPECT_EQ(folder.ExitCode, 1);
    EXPECT_EQ(file.ExitCode, 1);
    ASSERT_EQ(folder.Err.rfind("caseconv: nodir/a.txt: ", 0), 0u) << folder.Err;
    ASSERT_EQ(file.Err.rfind("caseconv: missing.txt: ", 0), 0u) << file.Err;
    EXPECT_NE(folder.Err.substr(std::string("caseconv: nodir/a.txt: ").size()),
              file.Err.substr(std::string("caseconv: missing.txt: ").size()));
}

// The keys from a Unix pipe, which wine's pipe cannot be looked into: they
// are read as they come, and the picker takes them.
TEST_F(WineRun, KeysFromAUnixPipePick) {
    Make("ALPHA.TXT", "alpha one\n");
    Make("BETA.TXT", "BETA two\n");
    ProgramResult r = Run(Mixcase, {}, "2\r\x1b");
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(Read("BETA.TXT"), "Beta Two\n");
    EXPECT_EQ(Read("ALPHA.TXT"), "alpha one\n");
}

// The filter appending to its own input would never reach the input's
// end: refused before a byte is written, the standard handles compared by
// their file IDs (the one query wine answers on them).
TEST_F(WineRun, TheFilterIntoItsOwnInputIsRefused) {
    Make("a.txt", "alpha\n");
    ProgramOptions options;
    options.Directory = Work.Path();
    options.Environment = {"WINEDEBUG=-all"};
    ProgramResult r = RunProgramProcess(
        "sh", {"-c", "exec timeout 60 wine \"$0\" u - <a.txt >>a.txt", Caseconv}, options);
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_NE(r.Err.find("standard output is the input file itself"), std::string::npos) << r.Err;
    EXPECT_EQ(Read("a.txt"), "alpha\n");
}

}  // namespace
