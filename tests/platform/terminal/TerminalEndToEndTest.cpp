// The console and the keyboard in a real terminal (tmux at 80 x 25), driven
// through the probe program: keys by name and as raw bytes, line input, the
// terminal's modes on every way out, suspend and resume, resizes, a small
// terminal, and standard input from a pipe.
#include "support/Requirements.h"
#include "support/TmuxTerminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string ProbePath = KEYPROBE_PATH;

bool StartProbe(TmuxTerminal& t, const std::vector<std::string>& arguments, const TmuxOptions& options = {}) {
    std::vector<std::string> argv = {ProbePath};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return t.Start(argv, options) && t.WaitForText("KEYPROBE");
}

// How the probe's log line of the n-th key begins.
std::string KeyMark(int n) {
    std::string mark = "#";
    mark.append(std::to_string(n)).append(" ");
    return mark;
}

// The log line of the n-th key, once it is on the screen.
std::string LogLine(TmuxTerminal& t, int n) {
    std::string mark = KeyMark(n);
    if (!t.WaitForText(mark)) return "(no key " + std::to_string(n) + ")";
    std::string screen = t.Capture();
    size_t at = screen.find(mark);
    size_t end = screen.find('\n', at);
    std::string line = screen.substr(at, end - at);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string Flags(TmuxTerminal& t) {
    std::string flags = t.Tmux({"display-message", "-p", "-t", "main",
                                "mouse=#{mouse_standard_flag}#{mouse_sgr_flag}#{mouse_any_flag} cursor=#{cursor_flag}"});
    while (!flags.empty() && flags.back() == '\n') flags.pop_back();
    return flags;
}

const char* const RestoredFlags = "mouse=000 cursor=1";

struct NamedKeyRow {
    const char* Key;       // as tmux names it
    const char* Expected;  // codes and the picker's look at them
};

const NamedKeyRow NamedKeyRows[] = {
    {"Up", "E0/48 peek=200"},      {"Down", "E0/50 peek=208"},   {"Left", "E0/4B peek=203"},
    {"Right", "E0/4D peek=205"},   {"PPage", "E0/49 peek=201"},  {"NPage", "E0/51 peek=209"},
    {"Home", "E0/47 peek=199"},    {"End", "E0/4F peek=207"},    {"IC", "E0/52 peek=210"},
    {"DC", "E0/53 peek=211"},      {"Escape", "1B/01 peek=27"},  {"Enter", "0D/1C peek=13"},
    {"BSpace", "08/0E peek=8"},    {"Tab", "09/0F peek=9"},      {"BTab", "00/0F peek=0"},
    {"F1", "00/3B peek=0"},        {"F5", "00/3F peek=0"},       {"F10", "00/44 peek=0"},
    {"F12", "00/86 peek=0"},       {"S-F1", "00/54 peek=0"},     {"C-F2", "00/5F peek=0"},
    {"M-F3", "00/6A peek=0"},      {"C-Up", "E0/8D peek=13"},   {"M-Down", "00/A0 peek=0"},
    {"C-PPage", "E0/84 peek=4"}, {"M-a", "00/1E peek=0"},      {"C-a", "01/1E peek=1"},
    {"a", "61/1E peek=97"},        {"7", "37/08 peek=55"},       {"Space", "20/39 peek=32"},
};

TEST(TerminalKeys, NamedKeysArriveAsThePickerExpects) {
    SKIP_UNLESS_TMUX();
    TmuxTerminal t;
    ASSERT_TRUE(StartProbe(t, {"keys"}));
    int n = 0;
    for (const NamedKeyRow& row : NamedKeyRows) {
        // One key at a time: an Esc followed at once by more bytes would be Alt.
        t.SendKeys({row.Key});
        ++n;
        EXPECT_EQ(LogLine(t, n), KeyMark(n) + row.Expected) << row.Key;
    }
    t.SendKeys({"q"});
    EXPECT_EQ(t.ExitStatus(), 0);
}

struct RawRow {
    std::string Bytes;
    const char* Expected;  // nullptr: no key at all
};

const RawRow RawRows[] = {
    {"\x1b[A", "E0/48 peek=200"},        // xterm
    {"\x1bOB", "E0/50 peek=208"},        // application cursor mode
    {"\x1b[1;5D", "E0/73 peek=243"},     // Ctrl+Left
    {"\x1b[5~", "E0/49 peek=201"},
    {"\x1b[6~", "E0/51 peek=209"},
    {"\x1b[1~", "E0/47 peek=199"},       // screen, tmux
    {"\x1b[8~", "E0/4F peek=207"},       // rxvt
    {"\x1b[7$", "E0/47 peek=199"},       // rxvt Shift+Home
    {"\x1bOa", "E0/8D peek=13"},        // rxvt Ctrl+Up
    {"\x1b\x1b[A", "00/98 peek=0"},      // rxvt Alt+Up
    {"\x1b[[A", "00/3B peek=0"},         // Linux console F1
    {"\x1b[[E", "00/3F peek=0"},         // Linux console F5
    {"\x7f", "08/0E peek=8"},
    {"\n", "0D/1C peek=13"},
    {"\x1b[?1;2c", nullptr},              // a terminal's answer: swallowed
    {"\x1b[200~", nullptr},
    {"\x1b[<0;10;5M", nullptr},           // mouse reports are no keys
    {"\x1b[<0;10;5m", nullptr},
    {"\x1b[M #$", nullptr},
    {"\xc3\xa9", "C3/00 peek=195"},       // a typed character's bytes
};

TEST(TerminalKeys, RawBytesOfEveryTerminal) {
    SKIP_UNLESS_TMUX();
    TmuxTerminal t;
    ASSERT_TRUE(StartProbe(t, {"keys"}));
    int n = 0;
    for (const RawRow& row : RawRows) {
        t.SendBytes(row.Bytes);
        if (row.Expected) {
            ++n;
            EXPECT_EQ(LogLine(t, n), KeyMark(n) + row.Expected) << row.Bytes.substr(1);
        }
        if (row.Bytes == "\xc3\xa9") {
            ++n;
            EXPECT_EQ(LogLine(t, n), KeyMark(n) + "A9/00 peek=169");
        }
    }
    // Whatever was swallowed, the next key is the next one logged.
    t.SendKeys({"z"});
    ++n;
    EXPECT_EQ(LogLine(t, n), KeyMark(n) + "7A/2C peek=122");
    EXPECT_TRUE(t.WaitForText("count=" + std::to_string(n) + "\n"));
}

TEST(TerminalKeys, MouseReportsReachTheDriver) {
    SKIP_UNLESS_TMUX();
    TmuxTerminal t;
    ASSERT_TRUE(StartProbe(t, {"keys", "mouse"}));
    EXPECT_EQ(Flags(t), "mouse=111 cursor=1");
    t.SendBytes("\x1b[<0;10;5M");
    EXPECT_TRUE(t.WaitForText("mouse 9,4 buttons=1"));
    // Left let go, right pressed (X10) and let go (SGR) before the next
    // reading: the press is still seen once.
    t.SendBytes("\x1b[<0;10;5m\x1b[M\"*%\x1b[<2;10;5m");
    EXPECT_TRUE(t.WaitForText("mouse 9,4 buttons=2"));
    EXPECT_TRUE(t.WaitForText("mouse 9,4 buttons=0"));
    EXPECT_EQ(t.Capture().find("#1 "), std::string::npos) << "no report became a key";
    t.SendKeys({"q"});
    EXPECT_EQ(t.ExitStatus(), 0);
    EXPECT_EQ(Flags(t), RestoredFlags);
}

TEST(TerminalKeys, ReadKeyGivesAnExtendedKeyInTwoHalves) {
    SKIP_UNLESS_TMUX();
    TmuxTerminal t;
    ASSERT_TRUE(StartProbe(t, {"readkey"}));
    t.SendKeys({"Up"});
    EXPECT_EQ(LogLine(t, 1), "#1 readkey=0 waiting=1");
    EXPECT_EQ(LogLine(t, 2), "#2 readkey=72 waiting=0");
    t.SendKeys({"x"});
    EXPECT_EQ(LogLine(t, 3), "#3 readkey=120 waiting=0");
}

TEST(TerminalLines, TypedLinesWithEditing) {
    SKIP_UNLESS_TMUX();
    TmuxTerminal t;
    ASSERT_TRUE(StartProbe(t, {"line"}));
    ASSERT_TRUE(t.WaitForText("LINE?"));
    t.SendLiteral("Données");
    ASSERT_TRUE(t.WaitForText("LINE?Données"));
    t.SendKeys({"BSpace", "BSpace", "Enter"});
    EXPECT_TRUE(t.WaitForText("[Donné] len=6"));

    t.SendLiteral("abc");
    ASSERT_TRUE(t.WaitForText("LINE?abc"));
    t.SendKeys({"Escape"});
    ASSERT_TRUE(t.WaitFor([](const std::string& s) { return s.find("LINE?abc") == std::string::npos; }));
    t.SendLiteral("$1A");
    t.SendKeys({"Up", "Enter"});
    EXPECT_TRUE(t.WaitForText("[$1A] len=3"));

    t.SendLiteral("quit");
    t.SendKeys({"Enter"});
    EXPECT_EQ(t.ExitStatus(), 0);
}

// Every way out gives the terminal back as it was found.
struct WayOut {
    const char* Name;
    int Signal;       // sent to the program, or 0
    const char* Key;  // typed, or nullptr
    int Status;
    const char* Shown;  // left on the screen, or nullptr
};

const WayOut WaysOut[] = {
    {"own end", 0, "q", 0, nullptr},
    {"Ctrl-C", 0, "C-c", 128 + SIGINT, "^C"},
    {"SIGTERM", SIGTERM, nullptr, 128 + SIGTERM, nullptr},
    {"SIGHUP", SIGHUP, nullptr, 128 + SIGHUP, nullptr},
    {"SIGQUIT", 0, "C-\\", 128 + SIGQUIT, nullptr},
};

TEST(TerminalModes, EveryWayOutRestoresTheTerminal) {
    SKIP_UNLESS_TMUX();
    for (const WayOut& way : WaysOut) {
        TmuxTerminal t;
        ASSERT_TRUE(StartProbe(t, {"keys", "mouse"})) << way.Name;
        std::string before = t.SttyBefore();
        ASSERT_FALSE(before.empty());
        EXPECT_NE(t.SttyNow(), before) << way.Name << ": the program runs in its own modes";
        t.SendKeys({"a"});
        ASSERT_EQ(LogLine(t, 1), "#1 61/1E peek=97") << way.Name;
        if (way.Key) t.SendKeys({way.Key});
        if (way.Signal) t.Signal(way.Signal);
        EXPECT_EQ(t.ExitStatus(), way.Status) << way.Name;
        EXPECT_EQ(t.SttyAfter(), before) << way.Name;
        EXPECT_EQ(Flags(t), RestoredFlags) << way.Name;
        if (way.Shown) {
            EXPECT_TRUE(t.WaitForText(way.Shown)) << way.Name;
        }
    }
}

TEST(TerminalModes, ClosedTerminalEndsTheProgram) {
    SKIP_UNLESS_TMUX();
    TmuxTerminal t;
    ASSERT_TRUE(StartProbe(t, {"keys", "mouse"}));
    EXPECT_TRUE(t.KillSession()) << "the program must not stay behind a terminal that is gone";
}

TEST(TerminalModes, SuspendRestoresAndResumeRedraws) {
    SKIP_UNLESS_TMUX();
    TmuxTerminal t;
    TmuxOptions options;
    options.JobShell = true;
    ASSERT_TRUE(StartProbe(t, {"keys", "mouse"}, options));
    std::string before = t.SttyBefore();
    t.SendKeys({"a"});
    ASSERT_EQ(LogLine(t, 1), "#1 61/1E peek=97");

    t.SendKeys({"C-z"});
    ASSERT_TRUE(t.WaitStopped());
    EXPECT_EQ(t.SttyNow(), before) << "the shell gets its terminal back while the program is stopped";
    EXPECT_EQ(Flags(t), RestoredFlags);

    t.Continue();
    // Back in raw mode with the whole screen drawn again over the shell's lines.
    ASSERT_TRUE(t.WaitFor([](const std::string& s) { return s.rfind("KEYPROBE keys", 0) == 0; }));
    EXPECT_TRUE(t.WaitForText("#1 61/1E peek=97"));
    EXPECT_NE(t.SttyNow(), before);
    EXPECT_EQ(Flags(t), "mouse=111 cursor=1");
    t.SendKeys({"b"});
    EXPECT_EQ(LogLine(t, 2), "#2 62/30 peek=98");

    t.SendKeys({"q"});
    EXPECT_EQ(t.ExitStatus(), 0);
    EXPECT_EQ(t.SttyAfter(), before);
    EXPECT_EQ(Flags(t), RestoredFlags);
}

// A resume (SIGCONT) that comes while the program gives the terminal back
// at its end takes nothing back: the shell gets its own modes. strace holds
// every call on the terminal a while; the one that gives the modes back
// (TCSETSF on standard input) is the moment.
TEST(TerminalModes, ResumeWhileTheProgramEndsLeavesTheTerminalGivenBack) {
    SKIP_UNLESS_TMUX();
    SKIP_UNLESS_STRACE();
    SKIP_UNLESS_STRACE_AS_GRANDCHILD();
    bool tried = false;
    for (int delayMs : {300, 1500}) {
        TmuxTerminal t;
        TmuxOptions options;
        options.Environment = {"ASAN_OPTIONS=detect_leaks=0"};  // no leak check under ptrace
        std::string held = "inject=ioctl:delay_enter=" + std::to_string(delayMs * 1000);
        ASSERT_TRUE(t.Start({"strace", "-DD", "-qq", "-o", "/dev/null", "-e", "trace=ioctl", "-e", held, ProbePath, "keys"},
                            options));
        ASSERT_TRUE(t.WaitForText("KEYPROBE", 60000));
        std::string before = t.SttyBefore();
        t.SendKeys({"q"});
        char request[32];
        std::snprintf(request, sizeof request, "%d 0x0 0x%x ", SYS_ioctl, static_cast<unsigned>(TCSETSF));
        std::string syscall = "/proc/" + std::to_string(t.ProgramPid()) + "/syscall";
        auto inRestore = [&] {
            std::ifstream in(syscall);
            std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return now.rfind(request, 0) == 0;
        };
        ASSERT_TRUE(WaitUntil(inRestore, 60000, 1)) << "the program never gave its modes back";
        kill(t.ProgramPid(), SIGCONT);
        bool inTime = inRestore();
        EXPECT_EQ(t.ExitStatus(60000), 0);
        if (!inTime) continue;  // the call was over already: again, held longer
        EXPECT_EQ(t.SttyAfter(), before);
        tried = true;
        break;
    }
    EXPECT_TRUE(tried) << "the resume never came while the modes were given back";
}

// Writes into the pane behind the program's back, as another program might.
void Scribble(TmuxTerminal& t) {
    std::string tty = t.Tmux({"display-message", "-p", "-t", "main", "#{pane_tty}"});
    tty.pop_back();
    std::ofstream out(tty);
    out << "\x1b[2J\x1b[HSCRIBBLE" << std::flush;
}

TEST(TerminalScreen, ResizeRedrawsAtTheTopLeft) {
    SKIP_UNLESS_TMUX();
    TmuxTerminal t;
    ASSERT_TRUE(StartProbe(t, {"keys"}));
    t.SendKeys({"a"});
    ASSERT_EQ(LogLine(t, 1), "#1 61/1E peek=97");
    Scribble(t);
    ASSERT_TRUE(t.WaitForText("SCRIBBLE"));
    t.Resize(100, 30);
    ASSERT_TRUE(t.WaitFor([](const std::string& s) { return s.find("SCRIBBLE") == std::string::npos; }));
    EXPECT_EQ(t.Row(1), "KEYPROBE keys");
    EXPECT_EQ(t.Row(3), "#1 61/1E peek=97");
    EXPECT_EQ(t.Row(25), "bottom row");
    for (int row = 26; row <= 30; ++row) EXPECT_EQ(t.Row(row), "") << row;
    // Colours as the program set them: light yellow on blue.
    std::string coloured = t.Capture(true);
    EXPECT_NE(coloured.find("\x1b[93m\x1b[44mKEYPROBE keys"), std::string::npos) << coloured.substr(0, 80);
}

TEST(TerminalScreen, ColoursFlippedInScreenMemoryShow) {
    SKIP_UNLESS_TMUX();
    TmuxTerminal t;
    ASSERT_TRUE(StartProbe(t, {"keys"}));
    // 1Eh (light yellow on blue) XOR 7Fh is 61h: blue on brown.
    t.SendKeys({"h"});
    EXPECT_TRUE(t.WaitFor([](const std::string& s) {
        return s.rfind("\x1b[34m\x1b[43mKEYPROBE keys       \x1b[93m\x1b[44m", 0) == 0;
    }, 5000, true)) << t.Capture(true).substr(0, 60);
    t.SendKeys({"h"});
    EXPECT_TRUE(t.WaitFor([](const std::string& s) { return s.rfind("\x1b[93m\x1b[44mKEYPROBE keys\n", 0) == 0; },
                          5000, true));
}

TEST(TerminalScreen, SmallTerminalShowsWhatFits) {
    SKIP_UNLESS_TMUX();
    TmuxTerminal t;
    TmuxOptions options;
    options.Rows = 24;
    ASSERT_TRUE(StartProbe(t, {"keys"}, options));
    EXPECT_EQ(t.Row(1), "KEYPROBE keys");
    EXPECT_EQ(t.Capture().find("bottom row"), std::string::npos);
    // The program goes on working.
    for (int n = 1; n <= 21; ++n) t.SendKeys({"x"});
    EXPECT_TRUE(t.WaitForText("count=21"));
    EXPECT_EQ(t.Row(23), "count=21");
    std::string before = t.SttyBefore();
    t.SendKeys({"q"});
    EXPECT_EQ(t.ExitStatus(), 0);
    EXPECT_EQ(t.SttyAfter(), before);
}

TEST(TerminalInput, EndOfPipedInputEndsLikeCtrlC) {
    SKIP_UNLESS_TMUX();
    TmuxTerminal t;
    TmuxOptions options;
    options.PipedInput = true;
    ASSERT_TRUE(t.Start({ProbePath, "keys"}, options));
    t.WriteInput("a\x1b[B");
    EXPECT_EQ(LogLine(t, 1), "#1 61/1E peek=97");
    EXPECT_EQ(LogLine(t, 2), "#2 E0/50 peek=208");
    t.CloseInput();
    EXPECT_EQ(t.ExitStatus(), 255);
    EXPECT_TRUE(t.WaitForText("^C"));
    EXPECT_EQ(t.SttyAfter(), t.SttyBefore());
}

TEST(TerminalInput, CtrlCByteInPipedInputIsTheBreak) {
    SKIP_UNLESS_TMUX();
    TmuxTerminal t;
    TmuxOptions options;
    options.PipedInput = true;
    ASSERT_TRUE(t.Start({ProbePath, "keys"}, options));
    t.WriteInput("a\x03" "b");
    EXPECT_EQ(t.ExitStatus(), 128 + SIGINT);
    EXPECT_TRUE(t.WaitForText("^C"));
    EXPECT_TRUE(t.WaitForText("#1 61/1E"));
    EXPECT_EQ(t.Capture().find("#2 "), std::string::npos);
}

TEST(TerminalInput, NoTerminalAtAll) {
    // Input and output both pipes: plain lines, no escapes, and the end of
    // input ends the program as Ctrl-C does.
    TempDir dir;
    std::string outPath = dir / "out";
    std::string command = "printf 'ab\\033[A' | " + ShellQuote(ProbePath) + " keys > " + ShellQuote(outPath) + " 2>&1";
    int status = std::system(command.c_str());
    std::ifstream in(outPath);
    std::stringstream output;
    output << in.rdbuf();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    std::string text = output.str();
    EXPECT_NE(text.find("#3 E0/48 peek=200"), std::string::npos) << text;
    EXPECT_NE(text.find("^C\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
}

}  // namespace
