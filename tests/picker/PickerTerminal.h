// The picker's fixture in a real terminal: tmux at 80 x 25 in a directory
// of the test's own, and the readings of its screen (rows, cells, the
// header, the pages drawn) the picker tests compare with.
#pragma once

#include "support/ProgramRun.h"
#include "support/Requirements.h"
#include "support/TmuxTerminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Whether a scratch file (a name that starts as every one does) is left in
// the directory.
inline bool ScratchLeftIn(const fs::path& directory) {
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().rfind("!0!1!2!3", 0) == 0) return true;
    return false;
}

inline const std::string Prompt = "FILENUMBER (OR NEW DIRECTORY) ?";
inline const std::string CursorUpLine = "<CURSOR UP> TO ENTER FILES LIST";
inline const std::string MoreLine = std::string(48, ' ') + "{pg down} FOR MORE";
inline const std::string ModeQuestion = "     (U,D,M)?";

inline std::vector<std::string> Rows(const std::string& screen) {
    std::vector<std::string> rows;
    std::istringstream in(screen);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        rows.push_back(line);
    }
    rows.resize(25);
    return rows;
}

// Row r (from 1) of a screen, and the text of a cell's 20 columns.
inline std::string RowOf(const std::string& screen, int r) { return Rows(screen)[static_cast<size_t>(r - 1)]; }

// A row's characters one by one (a cell each), as UTF-8 pieces.
inline std::vector<std::string> Characters(const std::string& row) {
    std::vector<std::string> cells;
    for (size_t i = 0; i < row.size();) {
        unsigned char lead = static_cast<unsigned char>(row[i]);
        size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        cells.push_back(row.substr(i, n));
        i += n;
    }
    return cells;
}

// Row 1 as the picker draws it for a search path: a path too wide for the
// row keeps its end, after the mark. Temporary directories differ in length
// from machine to machine.
inline std::string Header(const std::string& title, const std::string& path) {
    std::vector<std::string> glyphs = Characters(path);
    size_t width = 79 - title.size();
    if (glyphs.size() <= width) return title + path;
    std::string tail = "\xE2\x80\xA6";
    for (size_t i = glyphs.size() - (width - 1); i < glyphs.size(); ++i) tail += glyphs[i];
    return title + tail;
}
inline std::string DirectoryHeader(const std::string& path) { return Header("           Directory Of ", path); }
inline std::string NoFilesHeader(const std::string& path) { return Header("No Files Match ", path); }

inline std::string CellText(const std::string& screen, int place) {
    std::vector<std::string> row = Characters(RowOf(screen, (place - 1) / 4 + 2));
    size_t first = static_cast<size_t>((place - 1) % 4 * 20);
    std::string cell;
    for (size_t c = first; c < row.size() && c < first + 20; ++c) cell += row[c];
    while (!cell.empty() && cell.back() == ' ') cell.pop_back();
    return cell;
}

inline int RowWith(const std::string& screen, const std::string& text) {
    std::vector<std::string> rows = Rows(screen);
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r] == text) return static_cast<int>(r) + 1;
    return 0;
}

inline std::string Click(int column, int row) {
    std::string at = std::to_string(column) + ";" + std::to_string(row);
    return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}

// The text of entry n in its cell, as the test directories name them.
inline std::string Entry(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "%d N%03d.TXT", n, n);
    return text;
}

// Pages drawn so far, in a recorded terminal: each draw sends the prompt
// once, even a page drawn over itself, which leaves the screen as it was.
inline int PagesDrawn(const TmuxTerminal& t) {
    return static_cast<int>(Occurrences(t.Recording(), "FILENUMBER"));
}

// Waits for the next page of a recorded run, the one after the drawn-th:
// so a key or click sent after it finds the page waiting (a page throws
// away what came before it). False when it does not come, or the mode is
// asked instead.
inline bool NextPageDrawn(TmuxTerminal& t, int& drawn) {
    ++drawn;
    return t.WaitFor([&](const std::string& s) {
        return PagesDrawn(t) >= drawn && RowWith(s, Prompt) > 0 && s.find("(U,D,M)?") == std::string::npos;
    });
}

class PickerTerminal : public ::testing::Test {
protected:
    void SetUp() override { SKIP_UNLESS_TMUX(); }

    void MakeFile(const std::string& name, const std::string& text) {
        fs::path p = fs::path(Work) / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    void MakeFiles(const std::string& dir, int count) {
        for (int i = 1; i <= count; ++i) {
            char name[32], text[32];
            std::snprintf(name, sizeof name, "N%03d.TXT", i);
            std::snprintf(text, sizeof text, "n%d text\n", i);
            MakeFile(dir + "/" + name, text);
        }
    }
    std::string Contents(const std::string& name) {
        std::ifstream in(fs::path(Work) / name, std::ios::binary);
        if (!in) return "<missing>";
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    bool Start(const std::vector<std::string>& argv, TmuxOptions options = {}) {
        options.WorkingDirectory = Work;
        return T.Start(argv, options);
    }

    // The page is drawn and waiting: the prompt stands alone on its row,
    // and no mode question is left from a pass.
    bool WaitPage(const std::function<bool(const std::string&)>& more = nullptr) {
        return T.WaitFor([&](const std::string& s) {
            return RowWith(s, Prompt) > 0 && s.find("(U,D,M)?") == std::string::npos && (!more || more(s));
        });
    }
    bool WaitRow(int row, const std::string& text) {
        return T.WaitFor([&](const std::string& s) { return RowOf(s, row) == text; });
    }

    // Types text at the prompt, waits for its echo, then Enter. The text
    // goes as raw bytes: send-keys would take a leading "-" for a flag.
    void TypeLine(const std::string& text) {
        T.SendBytes(text);
        ASSERT_TRUE(T.WaitFor([&](const std::string& s) {
            std::vector<std::string> rows = Rows(s);
            for (const std::string& r : rows)
                if (r.rfind(Prompt, 0) == 0 && r.size() > Prompt.size()) return true;
            return false;
        })) << "no echo of " << text;
        T.SendKeys({"Enter"});
    }
    // A line that picks nothing: the page comes back with a bare prompt.
    void TypeNothing(const std::string& text) {
        TypeLine(text);
        ASSERT_TRUE(WaitPage()) << text;
    }

    // A pass of caseconv run without parameters: the mode is asked.
    void AnswerMode(const std::string& key) {
        ASSERT_TRUE(T.WaitForText(ModeQuestion)) << T.Capture();
        T.SendLiteral(key);
    }

    void LeaveThroughBanner() {
        T.SendKeys({"Escape"});
        ASSERT_TRUE(T.WaitForText("Anselm Q Dorwick")) << T.Capture();
        EXPECT_EQ(T.ExitStatus(), 0);
    }

    TempDir Dir;
    std::string Work = fs::canonical(Dir.Path()).string();  // the programs' start-up directory
    TmuxTerminal T;
};
