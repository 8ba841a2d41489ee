// The Windows picker under wine in a real terminal (tmux): picks by keys
// and by a click written into the console's input, and Ctrl-C in the
// middle of a file and of a batch.
#include "wine/WineRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Row r (from 1) of a screen, its trailing blanks cut, without the U+200B
// wine draws for a wide character's trailing half.
std::string RowOf(const std::string& screen, int r) {
    std::istringstream in(screen);
    std::string line;
    for (int i = 0; i < r; ++i)
        if (!std::getline(in, line)) return "";
    for (size_t z; (z = line.find("\u200b")) != std::string::npos;) line.erase(z, 3);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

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

// Each character takes the cells its width gives it, as on a Unix
// terminal: two for a wide one, none for a mark; a name cut at its cell's
// end never splits a wide one; a page turned and turned back is drawn cell
// for cell as it was. A console's cell holds one UTF-16 unit and no mark:
// the emoji shows as the replacement in both its halves, the mark is
// dropped. Wine draws a wide character's trailing half as U+200B, which
// takes no cell of the terminal; the rows are read without it.
TEST_F(WinePicker, WideNamesTakeTheirCells) {
    for (int i = 1; i <= 64; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "N%03d.TXT", i);
        Make(name, "n\n");
    }
    const std::string wide = "\u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u30eb.txt";  // 日本語のファイル.txt
    for (const std::string& name : {std::string("ab\u65e5\u672c.txt"), std::string("cafe\u0301.txt"),
                                    std::string("emoji\U0001F600.txt"), wide})
        Make(name, "wide\n");
    auto onPage = [&](const char* first) {
        return [first](const std::string& s) { return RowOf(s, 2).rfind(first, 0) == 0 && s.find(Prompt) != std::string::npos; };
    };
    ASSERT_TRUE(StartInTerminal({Caseconv, "u"}));
    ASSERT_TRUE(T.WaitFor(onPage("1 N001.TXT"), 10000)) << T.Capture();
    std::string firstPage = T.Capture(true);

    ASSERT_TRUE(SendUntilShown(T, {"PageDown"}, onPage("61 N061.TXT"))) << T.Capture();
    std::string page = T.Capture();
    EXPECT_EQ(RowOf(page, 3),
              "65 ab\u65e5\u672c.txt       66 cafe.txt         67 emoji\ufffd\ufffd.txt      "
              "68 \u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u2026")
        << page;
    EXPECT_EQ(RowOf(page, 4), "<CURSOR UP> TO ENTER FILES LIST") << "nothing wrapped";

    ASSERT_TRUE(SendUntilShown(T, {"PageUp"}, onPage("1 N001.TXT"))) << T.Capture();
    EXPECT_EQ(T.Capture(true), firstPage);

    ASSERT_TRUE(SendUntilShown(T, {"PageDown"}, onPage("61 N061.TXT"))) << T.Capture();
    for (const std::string typed : {"6", "68"})
        ASSERT_TRUE(SendUntilShown(T, {typed.substr(typed.size() - 1)},
                                   [&](const std::string& s) { return s.find(Prompt + typed) != std::string::npos; }))
            << T.Capture();
    T.SendKeys({"Enter"});
    ASSERT_TRUE(WaitContents(wide, "WIDE\n")) << T.Capture();
    LeaveThroughBanner();
}

// A frame is one call: while the picker's screen is up, its cells go to
// the console only by WriteConsoleOutputW, a rectangle a frame, and the
// cursor is placed at most once a frame; no cell is written by any other
// call. Wine's trace of the console calls (WINEDEBUG=+console, one
// line a call) shows them, as strace shows a terminal's writes.
TEST_F(WinePicker, AFrameIsOneCall) {
    Make("ALPHA.TXT", "alpha one\n");
    Make("BETA.TXT", "Beta Two\n");
    TempDir traces;
    TmuxOptions options;
    options.WorkingDirectory = Work.Path();
    options.Environment = {"WINEDEBUG=+console"};
    ASSERT_TRUE(T.Start({"sh", "-c", "exec wine \"$0\" u 2>\"$1\"", Caseconv, traces / "calls"}, options));
    ASSERT_TRUE(WaitPage()) << T.Capture();
    std::string page = T.Capture(true);
    ASSERT_TRUE(SendUntilShown(T, {"Up"}, [&](const std::string& s) { return s != page; }, true)) << "the list is entered";
    std::string onFirst = T.Capture(true);
    ASSERT_TRUE(SendUntilShown(T, {"Right"}, [&](const std::string& s) { return s != onFirst; }, true)) << "the grid moves";
    LeaveThroughBanner();

    std::vector<std::string> calls;
    std::istringstream trace(ReadFileBytes(traces / "calls"));
    const std::string channel = ":trace:console:";
    for (std::string line; std::getline(trace, line);) {
        size_t at = line.find(channel);
        if (at == std::string::npos) continue;
        std::string name = line.substr(at + channel.size(), line.find_first_of(" (", at + channel.size()) - at - channel.size());
        for (const char* output : {"WriteConsoleOutputW", "WriteConsoleOutputCharacterW", "WriteConsoleW", "WriteFile",
                                   "FillConsoleOutputCharacterW", "FillConsoleOutputAttribute", "SetConsoleCursorPosition",
                                   "SetConsoleTextAttribute", "SetConsoleCursorInfo", "ScrollConsoleScreenBufferW"})
            if (name == output) calls.push_back(name);
    }
    size_t first = 0, last = 0, frames = 0;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i] == "WriteConsoleOutputW") {
            if (frames++ == 0) first = i;
            last = i;
        }
    EXPECT_GE(frames, 4u) << "the page, the list entered, the grid moved, the banner";
    std::string between;
    for (size_t i = first; i <= last && frames > 0; ++i) {
        bool frame = calls[i] == "WriteConsoleOutputW";
        bool placed = calls[i] == "SetConsoleCursorPosition" && calls[i - 1] != calls[i];
        if (!frame && !placed) between += calls[i] + " after " + calls[i - 1] + "\n";
    }
    EXPECT_EQ(between, "");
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
    // A scratch file deleted while open keeps its name until its handle
    // closes, which wine's server does as the process goes, at times after
    // its status is seen.
    auto noScratch = [&] {
        for (const std::string& entry : ListDirectory(Work.Path()))
            if (entry.find("!0!1!2!3") != std::string::npos) return false;
        return true;
    };
    WaitUntil(noScratch, 10000);
    for (const std::string& entry : ListDirectory(Work.Path())) EXPECT_EQ(entry.find("!0!1!2!3"), std::string::npos) << entry;
}

}  // namespace

