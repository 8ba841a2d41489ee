// The fixtures of the Windows programs' end-to-end tests under wine: the
// cross-built programs run as processes or in tmux, in a directory of the
// test's own, with the sample text and the picker's marks they compare.
#pragma once

#include "support/ProgramRun.h"
#include "support/Requirements.h"
#include "support/TmuxTerminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

inline const std::string Caseconv = CASECONV_EXE;
inline const std::string Mixcase = MIXCASE_EXE;
inline const std::string HoldOpen = HOLD_OPEN_EXE;
inline const std::string ClickInto = CLICK_INTO_EXE;

// A text with every kind of byte the programs must pass through: CR LF and
// lone LF line ends, NUL, bytes from 128 up, UTF-8.
using namespace std::string_literals;
inline const std::string Sample = "don't STOP x-ray\r\nO'NEIL \xC3\xA9t\xC3\xA9\n\0\xFF" "end"s;
inline const std::string SampleUp = "DON'T STOP X-RAY\r\nO'NEIL \xC3\xA9T\xC3\xA9\n\0\xFF" "END"s;
inline const std::string SampleDown = "don't stop x-ray\r\no'neil \xC3\xA9t\xC3\xA9\n\0\xFF" "end"s;

// The scratch file in a directory (its name is the run's own: it starts
// as every scratch name does), or "" where there is none.
inline std::string ScratchIn(const std::string& directory) {
    for (const std::string& name : ListDirectory(directory))
        if (name.rfind("!0!1!2!3", 0) == 0) return name;
    return "";
}
inline const std::string SampleMixed = "Don't Stop X-Ray\r\nO'neil \xC3\xA9T\xC3\xA9\n\0\xFF" "End"s;

inline const std::string Banner = "A vQOZomatic release";
inline const std::string Prompt = "FILENUMBER (OR NEW DIRECTORY) ?";
inline const std::string ModeQuestion = "(U,D,M)?";
// Windows's status for a program ended by Ctrl-C, STATUS_CONTROL_C_EXIT,
// as its low byte reaches a Unix shell through wine.
inline constexpr int ControlCStatus = 0xC000013A & 0xFF;

// A key sent as a page shows may come while the page still throws away
// what was typed ahead (the console draws it through wine a moment before
// the program reads): each key is sent again until the screen shows it
// taken (escapes: the screen with its colours, where a highlight shows).
inline bool SendUntilShown(TmuxTerminal& t, const std::vector<std::string>& keys,
                    const std::function<bool(const std::string&)>& taken, bool escapes = false) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        t.SendKeys(keys);
        if (t.WaitFor(taken, 3000, escapes)) return true;
    }
    return false;
}

inline bool WineReady() {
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

