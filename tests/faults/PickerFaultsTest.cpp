// The picker in a real terminal under what users and systems do to it: a
// huge directory, names made to attack a terminal, input that ends, a
// terminal that closes or changes its size, a line typed to its limit,
// Ctrl-C and signals in the middle of a conversion.
#include "faults/FaultHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::string Prompt = "FILENUMBER (OR NEW DIRECTORY) ?";
const std::string ModeQuestion = "     (U,D,M)?";

bool HasPrompt(const std::string& screen) { return screen.find(Prompt) != std::string::npos; }

// The prompt with nothing typed after it: a page drawn and waiting.
bool BarePrompt(const std::string& screen) {
    size_t at = screen.find(Prompt);
    if (at == std::string::npos) return false;
    size_t end = screen.find('\n', at);
    std::string rest = screen.substr(at + Prompt.size(), end == std::string::npos ? std::string::npos : end - at - Prompt.size());
    return rest.find_first_not_of(' ') == std::string::npos && screen.find("(U,D,M)?") == std::string::npos;
}

// What is typed behind the prompt, over as many rows as it takes; only
// this part of the screen, never the header with its temporary path.
std::string TypedLine(const std::string& screen) {
    size_t at = screen.find(Prompt);
    if (at == std::string::npos) return {};
    std::string line;
    for (char c : screen.substr(at + Prompt.size()))
        if (c != '\n') line += c;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

struct PickerFaults : ::testing::Test {
    TempDir Dir;
    std::string Work = RealPath(Dir.Path());
    LogDirectory Logs;
    TmuxTerminal T;

    void SetUp() override {
        SKIP_UNLESS_TMUX();
    }
    TmuxOptions Options(bool pipedInput = false) {
        TmuxOptions o;
        o.WorkingDirectory = Work;
        o.PipedInput = pipedInput;
        o.Environment = SanitizerSettings(Logs.Path(), false);
        return o;
    }
    // Enter goes only once the line shows behind the prompt, so that a wait
    // for the bare prompt afterwards cannot see the page from before.
    void TypeLine(const std::string& text) {
        T.SendBytes(text);
        EXPECT_TRUE(T.WaitFor([](const std::string& s) { return HasPrompt(s) && !BarePrompt(s); })) << T.Capture();
        T.SendKeys({"Enter"});
    }
    void TearDown() override { EXPECT_EQ(TakeSanitizerLogs(Logs.Path()), ""); }
};

// The scan of a directory of 100,000 files stops at 800 entries: entry
// 800 can be picked, entry 801 is not there.
TEST_F(PickerFaults, HugeDirectoryListsEightHundredEntries) {
    std::string many = Work + "/many";
    mkdir(many.c_str(), 0755);
    int fd = open(many.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 100000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "F%06d.TXT", i);
        close(openat(fd, name, O_WRONLY | O_CREAT, 0644));
    }
    close(fd);
    ASSERT_TRUE(T.Start({CASECONV_PATH, "u", "many"}, Options()));
    ASSERT_TRUE(T.WaitFor(BarePrompt, 20000)) << T.Capture();
    TypeLine("801");
    ASSERT_TRUE(T.WaitFor(BarePrompt)) << T.Capture();
    EXPECT_EQ(ListDirectory(Work), std::vector<std::string>{"many"}) << "801 names no entry";
    TypeLine("800");
    ASSERT_TRUE(T.WaitFor(BarePrompt)) << T.Capture();
    EXPECT_EQ(ListDirectory(Work).size(), 2u) << "entry 800 converted into a copy here";
    T.SendKeys({"Escape"});
    EXPECT_EQ(T.ExitStatus(), 0);
    EXPECT_EQ(Dir.Remove(many), "");
}

// Names that would drive a terminal, invalid UTF-8 and the longest name a
// directory can hold are listed as glyphs, and picked whole.
TEST_F(PickerFaults, HostileNamesReachTheTerminalAsGlyphs) {
    const std::vector<std::string> names = {
        "a\x1b]0;PWNED\x07.txt", "b\x1b[6n\x1b[2J.txt", "c\xc2\x9b" "31m.txt",  // OSC, CSI, C1 CSI
        "d\xff\xfe\xc3.txt",     "e\x01\x7f\x08.txt",   std::string(251, 'f') + ".txt",
    };
    for (const std::string& n : names) WriteFileBytes(Work + "/" + n, "text of " + n.substr(0, 1) + "\n");
    TmuxOptions options = Options();
    options.Recorded = true;
    ASSERT_TRUE(T.Start({CASECONV_PATH, "u"}, options));
    ASSERT_TRUE(T.WaitFor(BarePrompt)) << T.Capture();
    std::string screen = T.Capture();
    EXPECT_NE(screen.find("1 a\u241b]0;PWNED\u2407"), std::string::npos) << screen;
    EXPECT_NE(screen.find("2 b\u241b[6n\u241b[2J"), std::string::npos) << screen;
    for (int pick = 1; pick <= static_cast<int>(names.size()); ++pick) {
        TypeLine(std::to_string(pick));
        ASSERT_TRUE(T.WaitFor(BarePrompt)) << pick << "\n" << T.Capture();
    }
    T.SendKeys({"Escape"});
    EXPECT_EQ(T.ExitStatus(), 0);
    std::string bytes = T.StopRecording();
    EXPECT_NE(bytes.find("FILENUMBER"), std::string::npos) << "recorded";
    EXPECT_EQ(ForeignControl(bytes), "");
    EXPECT_EQ(TerminalTitle(T).find("PWNED"), std::string::npos);
    for (const std::string& n : names)
        EXPECT_EQ(ReadFileBytes(Work + "/" + n), Converted("text of " + n.substr(0, 1) + "\n", 'U')) << n.substr(0, 1);
    EXPECT_EQ(T.SttyAfter(), T.SttyBefore());
}

// Keyboard input that ends (a closed pipe) wherever the picker waits: the
// run ends as Ctrl-C ends it, and changes nothing.
TEST_F(PickerFaults, InputEndingWhereverThePickerWaitsEndsTheRun) {
    WriteFileBytes(Work + "/A.TXT", "alpha\n");
    // Each stage is reached, as the screen shows, before the input ends.
    struct {
        const char* Where;
        std::string Typed;
        std::function<bool(const std::string&)> Reached;
        bool Colours;
    } stages[] = {
        {"at the prompt", "", HasPrompt, false},
        {"in a typed line", "12", [](const std::string& s) { return TypedLine(s) == "12"; }, false},
        {"in the grid", "\x1b[A", [](const std::string& s) { return s.find("\x1b[91m") != std::string::npos; }, true},
    };
    for (auto& stage : stages) {
        TmuxTerminal t;
        ASSERT_TRUE(t.Start({CASECONV_PATH, "d"}, Options(true)));
        t.WriteInput("");
        ASSERT_TRUE(t.WaitFor(HasPrompt)) << stage.Where;
        t.WriteInput(stage.Typed);
        ASSERT_TRUE(t.WaitFor(stage.Reached, 5000, stage.Colours)) << stage.Where << "\n" << t.Capture(stage.Colours);
        t.CloseInput();
        EXPECT_EQ(t.ExitStatus(), 255) << stage.Where << "\n" << t.Capture();
        EXPECT_NE(t.Capture().find("^C"), std::string::npos) << stage.Where;
        EXPECT_EQ(ListDirectory(Work), std::vector<std::string>{"A.TXT"}) << stage.Where;
        EXPECT_EQ(ReadFileBytes(Work + "/A.TXT"), "alpha\n") << stage.Where;
        EXPECT_EQ(t.SttyAfter(), t.SttyBefore()) << stage.Where;
    }
}

// The terminal closes (its window shut: the pane is killed, SIGHUP) while
// the picker waits and while a pass waits for its mode, its scratch file
// made: the program ends and the scratch file goes with it.
TEST_F(PickerFaults, TerminalClosingEndsTheRunAndTakesTheScratchFile) {
    const std::string text = SampleText(5000);
    WriteFileBytes(Work + "/A.TXT", text);
    for (bool atModeQuestion : {false, true}) {
        TmuxTerminal t;
        ASSERT_TRUE(t.Start({CASECONV_PATH}, Options()));
        ASSERT_TRUE(t.WaitFor(BarePrompt)) << t.Capture();
        if (atModeQuestion) {
            t.SendBytes("1");
            t.SendKeys({"Enter"});
            ASSERT_TRUE(t.WaitForText(ModeQuestion)) << t.Capture();
            ASSERT_EQ(ScratchEntries(Work).size(), 1u) << "the pass has made its scratch file";
        }
        pid_t program = t.ProgramPid();
        t.Tmux({"kill-server"});
        EXPECT_TRUE(WaitProcessGone(program, 5000)) << (atModeQuestion ? "at the mode question" : "at the prompt");
        EXPECT_EQ(ListDirectory(Work), std::vector<std::string>{"A.TXT"});
        EXPECT_TRUE(ReadFileBytes(Work + "/A.TXT") == text);
    }
}

// The window changes its size while a line is half typed: the page and
// the line come back whole when the size is back, and the line goes on.
TEST_F(PickerFaults, ResizeInTheMiddleOfAPageKeepsThePageAndTheLine) {
    mkdir((Work + "/docs").c_str(), 0755);
    for (int i = 1; i <= 70; ++i) {
        char name[32], text[32];
        std::snprintf(name, sizeof name, "/docs/N%03d.TXT", i);
        std::snprintf(text, sizeof text, "n%d\n", i);
        WriteFileBytes(Work + name, text);
    }
    // Recorded: each redraw sends the header again, even at a size that
    // shows little more than its first word.
    TmuxOptions options = Options();
    options.Recorded = true;
    ASSERT_TRUE(T.Start({CASECONV_PATH, "u", "docs"}, options));
    ASSERT_TRUE(T.WaitFor(BarePrompt)) << T.Capture();
    std::string page = T.Capture();
    T.SendBytes("1");
    ASSERT_TRUE(T.WaitForText(Prompt + "1"));
    auto headers = [&] {
        return static_cast<int>(Occurrences(T.Recording(), "Directory"));
    };
    int drawn = 1;
    for (auto [columns, rows] : {std::pair{40, 12}, std::pair{100, 40}, std::pair{20, 5}}) {
        T.Resize(columns, rows);
        // The next size only once the program has drawn this one.
        ++drawn;
        ASSERT_TRUE(T.WaitFor([&](const std::string&) { return headers() >= drawn; }))
            << "no redraw at " << columns << " x " << rows;
    }
    T.Resize(80, 25);
    // The redraw after the last resize brings back the page and the line.
    std::string top = page.substr(0, page.find(Prompt));
    EXPECT_TRUE(T.WaitFor([&](const std::string& s) {
        return s.find(Prompt + "1") != std::string::npos && s.substr(0, s.find(Prompt)) == top;
    })) << T.Capture();
    T.SendBytes("2");
    T.SendKeys({"Enter"});
    ASSERT_TRUE(T.WaitFor(BarePrompt)) << T.Capture();
    EXPECT_EQ(ReadFileBytes(Work + "/N012.TXT"), "N12\n") << "the line typed across the resizes picked 12";
    T.SendKeys({"Escape"});
    EXPECT_EQ(T.ExitStatus(), 0);
}

// A typed line holds 255 characters; what comes after is not taken. A line
// of 255 digits with the value 1 picks entry 1; 255 letters name a
// directory that is not there.
TEST_F(PickerFaults, TypedLineAtItsLengthLimit) {
    WriteFileBytes(Work + "/A.TXT", "alpha\n");
    ASSERT_TRUE(T.Start({CASECONV_PATH, "u"}, Options()));
    ASSERT_TRUE(T.WaitFor(BarePrompt)) << T.Capture();
    // The 45 letters too many are dropped; the Backspace and the "y" after
    // them show that every key before them has been taken.
    T.SendBytes(std::string(300, 'x') + "\x7fy");
    const std::string full = std::string(254, 'x') + "y";
    EXPECT_TRUE(T.WaitFor([&](const std::string& s) { return TypedLine(s).size() >= full.size() && TypedLine(s).back() == 'y'; }))
        << T.Capture();
    EXPECT_EQ(TypedLine(T.Capture()), full);
    T.SendKeys({"Enter"});
    ASSERT_TRUE(T.WaitForText("Path Not Found")) << T.Capture();
    ASSERT_TRUE(T.WaitFor(BarePrompt)) << T.Capture();
    EXPECT_EQ(ReadFileBytes(Work + "/A.TXT"), "alpha\n");
    TypeLine(std::string(254, '0') + "1" + "99");
    ASSERT_TRUE(T.WaitFor(BarePrompt)) << T.Capture();
    EXPECT_EQ(ReadFileBytes(Work + "/A.TXT"), "ALPHA\n");
    T.SendKeys({"Escape"});
    EXPECT_EQ(T.ExitStatus(), 0);
}

// Ctrl-C typed, and SIGTERM or the terminal's closing, in the middle of a
// large file converted in a terminal: the pass stops, its scratch file
// goes, the file stays, and the terminal gets its modes back.
TEST_F(PickerFaults, BreakInTheMiddleOfAConversionInATerminal) {
    SKIP_UNLESS_STRACE();
    const std::string text = SampleText(1000000);
    for (const char* how : {"Ctrl-C", "SIGTERM", "closed"}) {
        WriteFileBytes(Work + "/big.txt", text);
        TmuxTerminal t;
        TmuxOptions options = Options();
        options.Environment = SanitizerSettings(Logs.Path(), true);
        // Slowed down: each write of the scratch file waits 100 ms.
        std::vector<std::string> argv = StracePrefix("/dev/null", {Work + "/" + TracedScratch},
                                                     {"trace=writev", "inject=writev:delay_exit=100000"});
        argv.insert(argv.end(), {CASECONV_PATH, "u", "big.txt"});
        ASSERT_TRUE(t.Start(argv, options));
        ASSERT_TRUE(WaitForFile(Work + "/" + TracedScratch, 2 * 32767, 10000)) << how;
        pid_t program = TraceeOf(t.ProgramPid(), CASECONV_PATH, 2000);
        if (std::string(how) == "Ctrl-C") {
            t.SendKeys({"C-c"});
            EXPECT_EQ(t.ExitStatus(), 128 + SIGINT) << t.Capture();
            EXPECT_NE(t.Capture().find("^C"), std::string::npos);
            EXPECT_EQ(t.SttyAfter(), t.SttyBefore());
        } else if (std::string(how) == "SIGTERM") {
            kill(program, SIGTERM);
            EXPECT_EQ(t.ExitStatus(), 128 + SIGTERM) << t.Capture();
            EXPECT_EQ(t.SttyAfter(), t.SttyBefore());
        } else {
            t.Tmux({"kill-server"});
            EXPECT_TRUE(WaitProcessGone(program, 5000));
        }
        EXPECT_TRUE(WaitProcessGone(program, 5000)) << how;
        EXPECT_EQ(ListDirectory(Work), std::vector<std::string>{"big.txt"}) << how;
        EXPECT_TRUE(ReadFileBytes(Work + "/big.txt") == text) << how;
    }
}

}  // namespace
