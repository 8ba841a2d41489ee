// The Windows programs end to end under wine: every form once with its
// bytes checked, the failures' lines and statuses, the picker in a real
// terminal (tmux) with keys and with a click written into the console's
// input, Ctrl-C in the middle of a file, and a file another program holds
// open. The programs are the cross-built ones (the windows preset); wine
// runs them in the prefix that WINEPREFIX names.
#include "support/ProgramRun.h"
#include "support/Requirements.h"
#include "support/TmuxTerminal.h"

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

const std::string Caseconv = CASECONV_EXE;
const std::string Mixcase = MIXCASE_EXE;
const std::string HoldOpen = HOLD_OPEN_EXE;
const std::string ClickInto = CLICK_INTO_EXE;

// A text with every kind of byte the programs must pass through: CR LF and
// lone LF line ends, NUL, bytes from 128 up, UTF-8.
using namespace std::string_literals;
const std::string Sample = "don't STOP x-ray\r\nO'NEIL \xC3\xA9t\xC3\xA9\n\0\xFF" "end"s;
const std::string SampleUp = "DON'T STOP X-RAY\r\nO'NEIL \xC3\xA9T\xC3\xA9\n\0\xFF" "END"s;
const std::string SampleDown = "don't stop x-ray\r\no'neil \xC3\xA9t\xC3\xA9\n\0\xFF" "end"s;

// The scratch file in a directory (its name is the run's own: it starts
// as every scratch name does), or "" where there is none.
std::string ScratchIn(const std::string& directory) {
    for (const std::string& name : ListDirectory(directory))
        if (name.rfind("!0!1!2!3", 0) == 0) return name;
    return "";
}
const std::string SampleMixed = "Don't Stop X-Ray\r\nO'neil \xC3\xA9T\xC3\xA9\n\0\xFF" "End"s;

const std::string Banner = "A vQOZomatic release";
const std::string Prompt = "FILENUMBER (OR NEW DIRECTORY) ?";
const std::string ModeQuestion = "(U,D,M)?";
// Windows's status for a program ended by Ctrl-C, STATUS_CONTROL_C_EXIT,
// as its low byte reaches a Unix shell through wine.
constexpr int ControlCStatus = 0xC000013A & 0xFF;

// A key sent as a page shows may come while the page still throws away
// what was typed ahead (the console draws it through wine a moment before
// the program reads): each key is sent again until the screen shows it
// taken (escapes: the screen with its colours, where a highlight shows).
bool SendUntilShown(TmuxTerminal& t, const std::vector<std::string>& keys,
                    const std::function<bool(const std::string&)>& taken, bool escapes = false) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        t.SendKeys(keys);
        if (t.WaitFor(taken, 3000, escapes)) return true;
    }
    return false;
}

bool WineReady() {
    const char* prefix = std::getenv("WINEPREFIX");
    return HaveTool("wine") && prefix != nullptr && prefix[0] != '\0' && FileExists(Caseconv);
}

#define SKIP_UNLESS_WINE()                                                                          \
    SKIP_UNLESS(WineReady(), "wine, a WINEPREFIX and the windows preset's programs are needed (.ci/windows)")

class WineRun : public ::testing::Test {
protected:
    void SetUp() override { SKIP_UNLESS_WINE(); }

    std::string Path(const std::string& name) const { return Work / name; }
    void Make(const std::string& name, const std::string& bytes) const { WriteFileBytes(Path(name), bytes); }
    std::string Read(const std::string& name) const {
        std::string text = "<missing>";
        ReadFileInto(Path(name), text);
        return text;
    }

    ProgramResult Run(const std::string& exe, const std::vector<std::string>& args, const std::string& input = {},
                      const std::string& directory = {}) const {
        ProgramOptions options;
        options.Directory = directory.empty() ? Work.Path() : directory;
        options.Input = input;
        options.Environment = {"WINEDEBUG=-all"};
        std::vector<std::string> words = {exe};
        words.insert(words.end(), args.begin(), args.end());
        return RunProgramProcess("wine", words, options);
    }

    bool StartInTerminal(const std::vector<std::string>& words) {
        TmuxOptions options;
        options.WorkingDirectory = Work.Path();
        options.Environment = {"WINEDEBUG=-all"};
        std::vector<std::string> argv = {"wine"};
        argv.insert(argv.end(), words.begin(), words.end());
        return T.Start(argv, options);
    }

    // Answers the mode question once it is asked.
    void AnswerMode(const std::string& key) {
        ASSERT_TRUE(T.WaitForText(ModeQuestion, 10000)) << T.Capture();
        ASSERT_TRUE(SendUntilShown(T, {key}, [](const std::string& s) { return s.find(ModeQuestion) == std::string::npos; }))
            << T.Capture();
    }
    bool WaitContents(const std::string& name, const std::string& bytes) const {
        return WaitUntil([&] { return Read(name) == bytes; }, 10000);
    }

    TempDir Work;
    TmuxTerminal T;
};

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

class WinePicker : public WineRun {
protected:
    void SetUp() override {
        SKIP_UNLESS_TMUX();
        WineRun::SetUp();
    }
    // The page waits for a key once it shows with the mode question gone:
    // it is drawn as the wait begins, after the keys typed ahead are
    // thrown away.
    bool WaitPage() {
        return T.WaitFor([](const std::string& s) { return s.find(Prompt) != std::string::npos && s.find(ModeQuestion) == std::string::npos; },
                         10000);
    }
    void LeaveThroughBanner() {
        ASSERT_TRUE(WaitPage()) << T.Capture();
        ASSERT_TRUE(SendUntilShown(T, {"Escape"}, [](const std::string& s) { return s.find(Banner) != std::string::npos; }))
            << T.Capture();
        EXPECT_EQ(T.ExitStatus(10000), 0);
    }
};

// An entry picked by the arrows and Enter, then one by its number; the
// mode asked for each; Esc and the banner.
TEST_F(WinePicker, PicksByArrowsAndByNumberThenLeaves) {
    Make("ALPHA.TXT", "alpha one\n");
    Make("BETA.TXT", "Beta Two\n");
    ASSERT_TRUE(StartInTerminal({Caseconv}));
    ASSERT_TRUE(WaitPage()) << T.Capture();
    EXPECT_NE(T.Capture().find("1 ALPHA.TXT"), std::string::npos) << T.Capture();
    std::string page = T.Capture(true);
    ASSERT_TRUE(SendUntilShown(T, {"Up"}, [&](const std::string& s) { return s != page; }, true)) << "the list is entered";
    std::string onFirst = T.Capture(true);
    ASSERT_TRUE(SendUntilShown(T, {"Right"}, [&](const std::string& s) { return s != onFirst; }, true)) << "the grid moves";
    T.SendKeys({"Enter"});
    AnswerMode("d");
    ASSERT_TRUE(WaitContents("BETA.TXT", "beta two\n"));
    ASSERT_TRUE(WaitPage()) << T.Capture();
    ASSERT_TRUE(SendUntilShown(T, {"1"}, [](const std::string& s) { return s.find(Prompt + "1") != std::string::npos; }))
        << T.Capture();
    T.SendKeys({"Enter"});
    AnswerMode("u");
    ASSERT_TRUE(WaitContents("ALPHA.TXT", "ALPHA ONE\n"));
    LeaveThroughBanner();
    EXPECT_EQ(ScratchIn(Path("")), "");
}

// "." as the target lists the folder the run is in, and a file picked
// there is the file itself under a second name: it converts in place.
TEST_F(WinePicker, AFilePickedInDotConverts) {
    Make("ALPHA.TXT", "alpha one\n");
    ASSERT_TRUE(StartInTerminal({Caseconv, "u", "."}));
    ASSERT_TRUE(WaitPage()) << T.Capture();
    ASSERT_TRUE(SendUntilShown(T, {"1"}, [](const std::string& s) { return s.find(Prompt + "1") != std::string::npos; }))
        << T.Capture();
    T.SendKeys({"Enter"});
    ASSERT_TRUE(WaitContents("ALPHA.TXT", "ALPHA ONE\n")) << T.Capture();
    LeaveThroughBanner();
    EXPECT_FALSE(FileExists(Path("!0!1!2!3")));
}

// The console takes no mouse from the terminal under wine: the click goes
// into the console's input as its own records, from a program in the same
// console, once the page waits. Entry 2 is row 2 (0-based 1), columns 21-40.
// That program also finds quick-edit off while the page waits and the
// console's modes as they were after the run (its status says otherwise).
TEST_F(WinePicker, AClickOnAnEntryPicksIt) {
    Make("ALPHA.TXT", "alpha one\n");
    Make("BETA.TXT", "BETA two\n");
    ASSERT_TRUE(StartInTerminal({ClickInto, "24", "1", "FILENUMBER", Caseconv}));
    AnswerMode("m");
    ASSERT_TRUE(WaitContents("BETA.TXT", "Beta Two\n"));
    ASSERT_TRUE(WaitPage()) << T.Capture();
    EXPECT_EQ(Read("ALPHA.TXT"), "alpha one\n");
    LeaveThroughBanner();
}

// Ctrl-C while a large file is converted: the old file stays whole, the
// scratch file goes, and the run ends with Windows's status for it. The
// input is sparse, so its 3 GiB take no room; the scratch file under way
// shows the pass is in the middle.
TEST_F(WinePicker, CtrlCInTheMiddleLeavesTheFileAndNoScratchFile) {
    const std::string start = "keep me\n";
    Make("big.txt", start);
    ASSERT_EQ(truncate(Path("big.txt").c_str(), 3LL << 30), 0);
    ASSERT_TRUE(StartInTerminal({Caseconv, "u", "big.txt"}));
    struct stat st;
    ASSERT_TRUE(WaitUntil([&] {
        std::string scratch = ScratchIn(Path(""));
        return !scratch.empty() && ::stat(Path(scratch).c_str(), &st) == 0 && st.st_size > 0;
    }, 20000))
        << T.Capture();
    T.SendKeys({"C-c"});
    EXPECT_EQ(T.ExitStatus(20000), ControlCStatus) << T.Capture();
    EXPECT_EQ(ScratchIn(Path("")), "");
    ASSERT_EQ(::stat(Path("big.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 3LL << 30);
    char head[8] = {};
    FILE* in = std::fopen(Path("big.txt").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    size_t got = std::fread(head, 1, sizeof head, in);
    std::fclose(in);
    EXPECT_EQ(std::string(head, got), start);
    EXPECT_NE(T.Capture().find("^C"), std::string::npos) << T.Capture();
}

}  // namespace

namespace {

// Ctrl-C while the batch converts and renames one file after another: it
// ends at once with Windows's status, every file holds its old text or its
// whole new one, and no scratch file stays.
TEST_F(WinePicker, CtrlCInTheBatchLeavesEveryFileWholeAndNoScratchFile) {
    constexpr int Files = 400;  // some seconds of work under wine
    auto name = [](int i) { return "f" + std::to_string(i) + ".txt"; };
    for (int i = 0; i < Files; ++i) Make(name(i), "text of file " + std::to_string(i) + "\n");
    ASSERT_TRUE(StartInTerminal({Caseconv, "-i", "u", "f*.txt"}));
    ASSERT_TRUE(WaitUntil([&] { return Read(name(0)) == "TEXT OF FILE 0\n"; }, 20000)) << T.Capture();
    T.SendKeys({"C-c"});
    EXPECT_EQ(T.ExitStatus(20000), ControlCStatus) << T.Capture();
    int converted = 0;
    for (int i = 0; i < Files; ++i) {
        std::string text = Read(name(i));
        std::string old = "text of file " + std::to_string(i) + "\n";
        std::string up = "TEXT OF FILE " + std::to_string(i) + "\n";
        EXPECT_TRUE(text == old || text == up) << name(i) << ": " << text;
        if (text == up) ++converted;
    }
    EXPECT_LT(converted, Files) << "Ctrl-C came after the batch's end";
    for (const std::string& entry : ListDirectory(Work.Path())) EXPECT_EQ(entry.find("!0!1!2!3"), std::string::npos) << entry;
}

}  // namespace
