// The real programs on the terminals users have: one that takes no escape
// sequences (TERM unset, empty or dumb, as in an editor's shell buffer),
// one whose user asked for no colours (NO_COLOR), and a light theme, whose
// background must show wherever the screen is in the PC's default colours.
// The pane's raw bytes are recorded, so not one escape byte goes unseen.
#include "support/Requirements.h"
#include "support/TmuxTerminal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string Prompt = "FILENUMBER (OR NEW DIRECTORY) ?";
const std::string ModeQuestion = "     (U,D,M)?";
const std::string BannerEnd = std::string(71, '*');

// The parameters of every SGR sequence (ESC [ ... m) in the bytes.
std::vector<std::string> SgrParameters(const std::string& bytes) {
    std::vector<std::string> found;
    for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
        size_t end = bytes.find_first_not_of("0123456789;", at + 2);
        if (end != std::string::npos && bytes[end] == 'm') found.push_back(bytes.substr(at + 2, end - at - 2));
    }
    return found;
}

class UserTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_UNLESS_TMUX();
        MakeFile("ALPHA.TXT", "alpha one\n");
        MakeFile("BETA.TXT", "beta two\n");
        MakeFile("GAMMA.TXT", "gamma three\n");
    }

    void MakeFile(const std::string& name, const std::string& text) { WriteFileBytes(Work + "/" + name, text); }
    std::string Contents(const std::string& name) { return ReadFileBytes(Work + "/" + name); }
    TmuxOptions Options() {
        TmuxOptions options;
        options.WorkingDirectory = Work;
        options.Recorded = true;
        return options;
    }
    // The recorded bytes once they hold text (the recording lags the screen).
    std::string OutputWith(TmuxTerminal& t, const std::string& text) {
        t.WaitFor([&](const std::string&) { return t.Recording().find(text) != std::string::npos; });
        return t.Recording();
    }

    TempDir Dir;
    std::string Work = fs::canonical(Dir.Path()).string();  // the programs' start-up directory
};

struct PlainTerm {
    const char* Name;
    std::vector<std::string> Unset;
    std::vector<std::string> Environment;
};

const PlainTerm PlainTerms[] = {
    {"TERM=dumb", {}, {"TERM=dumb"}},
    {"TERM unset", {"TERM"}, {}},
    {"TERM empty", {}, {"TERM="}},
};

// Plain lines out, lines in: the terminal stays in its line mode, a typed
// line and Enter pick, the mode question takes a line's first key, and
// Esc and Enter leave, with the next line left for the shell.
TEST_F(UserTerminal, APlainTerminalGetsPlainLinesAndGivesLines) {
    for (const PlainTerm& term : PlainTerms) {
        SCOPED_TRACE(term.Name);
        fs::remove(fs::path(Work) / "BETA.TXT");
        MakeFile("BETA.TXT", "beta two\n");
        TmuxTerminal t;
        TmuxOptions options = Options();
        options.Unset = term.Unset;
        options.Environment = term.Environment;
        options.ReadLineAfterwards = true;
        ASSERT_TRUE(t.Start({CASECONV_PATH}, options));
        ASSERT_TRUE(t.WaitForText(Prompt)) << t.Capture();
        std::string before = t.SttyBefore();
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(t.SttyNow(), before) << "the terminal's modes are never touched";

        t.SendLiteral("2");
        t.SendKeys({"Enter"});
        ASSERT_TRUE(t.WaitForText(ModeQuestion)) << t.Capture();
        // Not a mode: the rest of the line goes with it, the question comes once more.
        t.SendLiteral("xu");
        t.SendKeys({"Enter"});
        ASSERT_TRUE(t.WaitFor([](const std::string& s) { return Occurrences(s, ModeQuestion) == 2; })) << t.Capture();
        t.SendLiteral("u");
        t.SendKeys({"Enter"});
        ASSERT_TRUE(t.WaitFor([](const std::string& s) { return Occurrences(s, Prompt) == 2; })) << t.Capture();
        EXPECT_EQ(Occurrences(t.Capture(), ModeQuestion), 2u);
        EXPECT_EQ(Contents("BETA.TXT"), "BETA TWO\n");

        // Esc and Enter, and in the same write a line typed ahead for the shell.
        t.SendBytes("\x1b\rfor the shell\r");
        EXPECT_EQ(t.ExitStatus(), 0) << t.Capture();
        EXPECT_EQ(t.LineAfterwards(), "for the shell") << "the banner took a line that was not its own";
        std::string output = OutputWith(t, BannerEnd);
        EXPECT_NE(output.find("Anselm Q Dorwick"), std::string::npos) << output;
        EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
        EXPECT_EQ(t.SttyAfter(), before);
        EXPECT_EQ(Contents("ALPHA.TXT"), "alpha one\n");
    }
}

// NO_COLOR: the same screen, no colour and no blink; the highlight shows
// in reverse video. Set but empty, it counts as unset.
TEST_F(UserTerminal, NoColorKeepsTheScreenAndShowsTheHighlightInReverse) {
    std::string coloured;
    {
        TmuxTerminal t;
        TmuxOptions options = Options();
        options.Environment = {"NO_COLOR="};
        ASSERT_TRUE(t.Start({CASECONV_PATH, "u"}, options));
        ASSERT_TRUE(t.WaitForText(Prompt));
        coloured = t.Capture();
        EXPECT_NE(ScreenRows(t.Capture(true))[0].find("\x1b[36m"), std::string::npos) << "cyan as ever";
        t.SendKeys({"Escape"});
        EXPECT_EQ(t.ExitStatus(), 0);
    }
    TmuxTerminal t;
    TmuxOptions options = Options();
    options.Environment = {"NO_COLOR=1"};
    ASSERT_TRUE(t.Start({CASECONV_PATH, "u"}, options));
    ASSERT_TRUE(t.WaitForText(Prompt));
    EXPECT_EQ(t.Capture(), coloured) << "the same text in the same places";

    t.SendKeys({"Down"});
    ASSERT_TRUE(t.WaitFor([](const std::string& s) { return ScreenRows(s)[1].rfind("\x1b[7m1 ALPHA.TXT", 0) == 0; }, 5000, true))
        << ScreenRows(t.Capture(true))[1];
    t.SendKeys({"Right"});
    ASSERT_TRUE(t.WaitFor([](const std::string& s) {
        std::string row = ScreenRows(s)[1];
        size_t reverse = row.find("\x1b[7m");
        return reverse != std::string::npos && reverse > row.find("ALPHA") && reverse < row.find("BETA") &&
               Occurrences(row, "\x1b[7m") == 1;
    }, 5000, true)) << ScreenRows(t.Capture(true))[1];
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitFor([](const std::string& s) { return s.find("\x1b[7m") == std::string::npos; }, 5000, true));
    t.SendKeys({"Escape"});
    EXPECT_EQ(t.ExitStatus(), 0);
    EXPECT_EQ(Contents("BETA.TXT"), "BETA TWO\n");

    std::string output = OutputWith(t, BannerEnd);
    for (const std::string& p : SgrParameters(output)) EXPECT_TRUE(p == "0" || p == "0;7" || p.empty()) << "ESC[" << p << "m";
    EXPECT_NE(output.find("\x1b[0;7m"), std::string::npos);
}

// The banner's screen is cleared in light grey on black: those cells are
// the terminal's own colours, its text keeps its exact colours.
TEST_F(UserTerminal, LightGreyOnBlackIsTheTerminalsOwnColours) {
    TmuxTerminal t;
    ASSERT_TRUE(t.Start({CASECONV_PATH, "u"}, Options()));
    ASSERT_TRUE(t.WaitForText(Prompt));
    t.SendKeys({"Escape"});
    ASSERT_TRUE(t.WaitForText(BannerEnd));
    EXPECT_EQ(t.ExitStatus(), 0);
    std::vector<std::string> rows = ScreenRows(t.Capture(true));
    EXPECT_EQ(rows[0].rfind("\x1b[91m\x1b[40m                         A v\x1b[93mQOZ", 0), 0u) << rows[0];
    EXPECT_EQ(rows[6].rfind("\x1b[97m\x1b[40m*****", 0), 0u) << rows[6];
    // Rows left blank by the clear, and the cells after the text, have no
    // background of their own.
    for (int r : {1, 2, 5, 7, 8, 20}) EXPECT_EQ(rows[static_cast<size_t>(r)].find("\x1b["), std::string::npos) << r + 1 << ": " << rows[static_cast<size_t>(r)];
    std::string afterText = rows[3].substr(rows[3].find("Dorwick"));
    EXPECT_EQ(afterText.find("40m "), std::string::npos) << afterText;

    std::string output = OutputWith(t, BannerEnd);
    for (const std::string& p : SgrParameters(output)) EXPECT_EQ(p.find("37;40"), std::string::npos) << "ESC[" << p << "m";
    EXPECT_NE(output.find("\x1b[0;36;44m"), std::string::npos) << "the picker's colours exact";
}

// Clicks are reported only while the picker waits for a key or a click: a
// direct run never asks for them (a run killed meanwhile leaves none on),
// and the picker turns them off again before it converts what was picked.
TEST_F(UserTerminal, OnlyThePickersWaitTurnsMouseReportsOn) {
    const std::vector<std::string> reportsOn = {"\x1b[?1000h", "\x1b[?1002h", "\x1b[?1003h", "\x1b[?1006h"};
    {
        TmuxTerminal t;
        ASSERT_TRUE(t.Start({CASECONV_PATH, "u", "ALPHA.TXT"}, Options()));
        EXPECT_EQ(t.ExitStatus(), 0);
        EXPECT_EQ(Contents("ALPHA.TXT"), "ALPHA ONE\n");
        std::string output = OutputWith(t, BannerEnd);
        ASSERT_NE(output.find(BannerEnd), std::string::npos) << "the whole run recorded";
        for (const std::string& on : reportsOn) EXPECT_EQ(output.find(on), std::string::npos) << on.substr(1);
    }
    TmuxTerminal t;
    ASSERT_TRUE(t.Start({CASECONV_PATH, "u"}, Options()));
    ASSERT_TRUE(t.WaitForText(Prompt));
    std::string waiting = OutputWith(t, "\x1b[?1000h");
    size_t on = waiting.find("\x1b[?1000h");
    ASSERT_NE(on, std::string::npos) << "on for the wait";
    t.SendLiteral("2");
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitFor([&](const std::string&) { return Contents("BETA.TXT") == "BETA TWO\n"; }));
    ASSERT_TRUE(t.WaitFor([&](const std::string&) { return Occurrences(t.Recording(), "\x1b[?1000h") >= 2; }));
    std::string again = t.Recording();
    size_t off = again.find("\x1b[?1000l", on);
    EXPECT_LT(off, again.find("\x1b[?1000h", on + 1)) << "off between the two waits";
    t.SendKeys({"Escape"});
    EXPECT_EQ(t.ExitStatus(), 0);
}

}  // namespace
