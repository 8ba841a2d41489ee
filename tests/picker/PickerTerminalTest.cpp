// The picker of the real programs in a real terminal: tmux at 80 x 25,
// keys typed with send-keys, mouse reports sent as raw SGR bytes, the
// screen read back with its colours, the converted files read from disk.
#include "support/Requirements.h"
#include "support/TmuxTerminal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Whether a scratch file (a name that starts as every one does) is left in
// the directory.
bool ScratchLeftIn(const fs::path& directory) {
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().rfind("!0!1!2!3", 0) == 0) return true;
    return false;
}

const std::string Prompt = "FILENUMBER (OR NEW DIRECTORY) ?";
const std::string CursorUpLine = "<CURSOR UP> TO ENTER FILES LIST";
const std::string MoreLine = std::string(48, ' ') + "{pg down} FOR MORE";
const std::string ModeQuestion = "     (U,D,M)?";

std::vector<std::string> Rows(const std::string& screen) {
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
std::string RowOf(const std::string& screen, int r) { return Rows(screen)[static_cast<size_t>(r - 1)]; }

// A row's characters one by one (a cell each), as UTF-8 pieces.
std::vector<std::string> Characters(const std::string& row) {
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
std::string Header(const std::string& title, const std::string& path) {
    std::vector<std::string> glyphs = Characters(path);
    size_t width = 79 - title.size();
    if (glyphs.size() <= width) return title + path;
    std::string tail = "\xE2\x80\xA6";
    for (size_t i = glyphs.size() - (width - 1); i < glyphs.size(); ++i) tail += glyphs[i];
    return title + tail;
}
std::string DirectoryHeader(const std::string& path) { return Header("           Directory Of ", path); }
std::string NoFilesHeader(const std::string& path) { return Header("No Files Match ", path); }

std::string CellText(const std::string& screen, int place) {
    std::vector<std::string> row = Characters(RowOf(screen, (place - 1) / 4 + 2));
    size_t first = static_cast<size_t>((place - 1) % 4 * 20);
    std::string cell;
    for (size_t c = first; c < row.size() && c < first + 20; ++c) cell += row[c];
    while (!cell.empty() && cell.back() == ' ') cell.pop_back();
    return cell;
}

int RowWith(const std::string& screen, const std::string& text) {
    std::vector<std::string> rows = Rows(screen);
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r] == text) return static_cast<int>(r) + 1;
    return 0;
}

std::string Click(int column, int row) {
    std::string at = std::to_string(column) + ";" + std::to_string(row);
    return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}

// The text of entry n in its cell, as the test directories name them.
std::string Entry(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "%d N%03d.TXT", n, n);
    return text;
}

// Pages drawn so far, in a recorded terminal: each draw sends the prompt
// once, even a page drawn over itself, which leaves the screen as it was.
int PagesDrawn(const TmuxTerminal& t) {
    return static_cast<int>(Occurrences(t.Recording(), "FILENUMBER"));
}

// Waits for the next page of a recorded run, the one after the drawn-th:
// so a key or click sent after it finds the page waiting (a page throws
// away what came before it). False when it does not come, or the mode is
// asked instead.
bool NextPageDrawn(TmuxTerminal& t, int& drawn) {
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

TEST_F(PickerTerminal, PageLayoutForEmptyFullAndLongCatalogues) {
    struct Case {
        int Count;
        int CursorUpRow, MoreRow, PromptRow;
    };
    for (Case c : {Case{0, 3, 0, 4}, Case{60, 17, 0, 18}, Case{61, 17, 18, 19}, Case{800, 17, 18, 19}}) {
        SCOPED_TRACE(std::to_string(c.Count) + " entries");
        std::string dir = "D";
        dir += std::to_string(c.Count);
        fs::create_directories(fs::path(Work) / dir);
        MakeFiles(dir, c.Count);
        TmuxTerminal t;
        TmuxOptions options;
        options.WorkingDirectory = Work;
        options.Recorded = true;
        ASSERT_TRUE(t.Start({CASECONV_PATH, "u", dir, "OUT.TXT"}, options));
        int drawn = 0;
        ASSERT_TRUE(NextPageDrawn(t, drawn)) << t.Capture();
        std::string s = t.Capture();
        std::string path = Work + "/" + dir + "/*.*";
        if (c.Count == 0) EXPECT_EQ(RowOf(s, 1), NoFilesHeader(path));
        else EXPECT_EQ(RowOf(s, 1), DirectoryHeader(path));
        EXPECT_EQ(RowWith(s, CursorUpLine), c.CursorUpRow);
        EXPECT_EQ(RowWith(s, MoreLine), c.MoreRow);
        EXPECT_EQ(RowWith(s, Prompt), c.PromptRow);
        if (c.Count >= 60) {
            EXPECT_EQ(CellText(s, 1), "1 N001.TXT");
            EXPECT_EQ(RowOf(s, 3).substr(20, 20), "6 N006.TXT          ") << "entry 6: row 3, column 21";
            EXPECT_EQ(CellText(s, 57), "57 N057.TXT");
            EXPECT_EQ(CellText(s, 60), "60 N060.TXT");
            // Cyan on blue for the list, red for the prompt lines.
            std::vector<std::string> coloured = Rows(t.Capture(true));
            EXPECT_NE(coloured[0].find("\x1b[36m"), std::string::npos) << coloured[0];
            EXPECT_NE(coloured[0].find("\x1b[44m"), std::string::npos) << coloured[0];
            EXPECT_NE(coloured[static_cast<size_t>(c.PromptRow - 1)].find("\x1b[31m"), std::string::npos);
        }
        if (c.Count == 60) {
            t.SendKeys({"PageDown"});
            ASSERT_TRUE(NextPageDrawn(t, drawn)) << t.Capture();
            EXPECT_EQ(CellText(t.Capture(), 1), "1 N001.TXT") << "one page: PgDn only redraws";
        }
        if (c.Count == 61) {
            t.SendKeys({"PageDown"});
            ASSERT_TRUE(t.WaitFor([](const std::string& x) { return CellText(x, 1) == "61 N061.TXT"; }));
            s = t.Capture();
            EXPECT_EQ(RowOf(s, 2), "61 N061.TXT");
            EXPECT_EQ(RowWith(s, CursorUpLine), 3);
            EXPECT_EQ(RowWith(s, MoreLine), 0) << "the last page has no more line";
            EXPECT_EQ(RowWith(s, Prompt), 4);
            t.SendKeys({"PageUp"});
            ASSERT_TRUE(t.WaitFor([](const std::string& x) { return CellText(x, 1) == "1 N001.TXT"; }));
        }
        if (c.Count == 800) {
            for (int page = 1; page <= 13; ++page) {
                t.SendKeys({"PageDown"});
                ASSERT_TRUE(NextPageDrawn(t, drawn)) << page;
                EXPECT_EQ(CellText(t.Capture(), 1), Entry(page * 60 + 1));
                if (page == 1) {
                    EXPECT_EQ(RowOf(t.Capture(), 3).substr(20, 11), "66 N066.TXT");
                }
            }
            s = t.Capture();
            EXPECT_EQ(CellText(s, 20), "800 N800.TXT");
            EXPECT_EQ(RowWith(s, CursorUpLine), 7);
            EXPECT_EQ(RowWith(s, Prompt), 8);
            t.SendKeys({"PageDown"});
            ASSERT_TRUE(NextPageDrawn(t, drawn)) << t.Capture();
            EXPECT_EQ(CellText(t.Capture(), 1), "781 N781.TXT") << "no page after the last";
            t.SendKeys({"PageUp"});
            ASSERT_TRUE(t.WaitFor([](const std::string& x) { return CellText(x, 1) == "721 N721.TXT"; }));
        }
        t.SendKeys({"Escape"});
        ASSERT_TRUE(t.WaitForText("Anselm Q Dorwick"));
        EXPECT_EQ(t.ExitStatus(), 0);
        EXPECT_FALSE(fs::exists(fs::path(Work) / "OUT.TXT")) << "nothing was picked";
    }
}

TEST_F(PickerTerminal, TypedNumbersAndDirectories) {
    // The start-up directory one below the test's own, whose parent then
    // lists a file of the test's, whatever the system's temporary directory holds.
    std::string parent = Work;
    MakeFile("UP.TXT", "up\n");
    Work += "/start";
    fs::create_directories(Work);
    for (int i = 1; i <= 30; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.TXT", i);
        MakeFile(std::string("DOCS/") + name, "file " + std::to_string(i) + "\n");
    }
    ASSERT_TRUE(Start({CASECONV_PATH, "u", "DOCS", "OUT.TXT"}));
    ASSERT_TRUE(WaitPage());
    std::string header = DirectoryHeader(Work + "/DOCS/*.*");
    EXPECT_EQ(T.Row(1), header);

    struct Pick {
        std::string Line;
        std::string Out;
    };
    for (const Pick& p : {Pick{"7", "FILE 7\n"}, Pick{" 12", "FILE 12\n"}, Pick{"$1A", "FILE 26\n"}, Pick{"+3", "FILE 3\n"}}) {
        TypeLine(p.Line);
        ASSERT_TRUE(WaitPage()) << p.Line;
        EXPECT_EQ(Contents("OUT.TXT"), p.Out) << "typed '" << p.Line << "'";
    }
    // Numbers outside 1 to 30 pick nothing.
    for (std::string line : {"-3", "31", "$7FFFFFFF"}) {
        TypeNothing(line);
        EXPECT_EQ(Contents("OUT.TXT"), "FILE 3\n") << line;
    }
    // Not a number, or the number 0: a directory, which is not there.
    for (std::string line : {"12 ", "0", "-0", "7x"}) {
        SCOPED_TRACE(line);
        TypeLine(line);
        ASSERT_TRUE(WaitRow(1, "Path Not Found"));
        ASSERT_TRUE(WaitPage([&](const std::string& s) { return RowOf(s, 1) == header; }));
        EXPECT_EQ(CellText(T.Capture(), 1), "1 F01.TXT");
    }
    // A directory named 0 is listed; the numbers then count in it.
    MakeFile("0/ZERO.TXT", "zero\n");
    TypeLine("0");
    ASSERT_TRUE(WaitPage([&](const std::string& s) { return RowOf(s, 1) == DirectoryHeader(Work + "/0/*.*"); }));
    TypeLine("1");
    ASSERT_TRUE(WaitPage());
    EXPECT_EQ(Contents("OUT.TXT"), "ZERO\n");
    // Typed names are host paths: UTF-8 as typed, "~" a name like any other.
    for (std::string name : {"Donn\xC3\xA9" "es", "~"}) {
        MakeFile(name + "/IN.TXT", "in\n");
        TypeLine(name);
        ASSERT_TRUE(WaitPage([&](const std::string& s) { return RowOf(s, 1) == DirectoryHeader(Work + "/" + name + "/*.*"); }))
            << T.Capture();
    }
    // Back by an absolute path, and the parent of the start-up directory
    // as ".." from it.
    TypeLine(Work + "/DOCS");
    ASSERT_TRUE(WaitPage([&](const std::string& s) { return RowOf(s, 1) == header; }));
    TypeLine("..");
    ASSERT_TRUE(WaitPage([&](const std::string& s) {
        return RowOf(s, 1) == DirectoryHeader(parent + "/*.*") && CellText(s, 1) == "1 UP.TXT";
    })) << T.Capture();
    LeaveThroughBanner();
    EXPECT_EQ(Contents("DOCS/F07.TXT"), "file 7\n") << "sources stay as they were";
}

TEST_F(PickerTerminal, AMissingDirectoryRestoresThePreviousListingOnPageZero) {
    MakeFiles("DOCS", 61);
    MakeFile("EMPTY/.keep.EXE", "");
    ASSERT_TRUE(Start({CASECONV_PATH, "u", "DOCS"}));
    ASSERT_TRUE(WaitPage());
    std::string header = T.Row(1);
    T.SendKeys({"PageDown"});
    ASSERT_TRUE(WaitPage([](const std::string& s) { return CellText(s, 1) == "61 N061.TXT"; }));
    TypeLine("NOSUCH");
    ASSERT_TRUE(WaitRow(1, "Path Not Found"));
    auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitPage([&](const std::string& s) { return RowOf(s, 1) == header && CellText(s, 1) == "1 N001.TXT"; }));
    EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(1200)) << "the message stays 1.5 s";
    // A directory with no file that passes the filter: the search path is
    // shown, and another directory can be typed.
    TypeLine("EMPTY");
    ASSERT_TRUE(WaitPage([&](const std::string& s) { return RowOf(s, 1) == NoFilesHeader(Work + "/EMPTY/*.*"); }));
    TypeNothing("1");
    TypeLine("NOSUCH");
    ASSERT_TRUE(WaitRow(1, "Path Not Found"));
    ASSERT_TRUE(WaitPage([&](const std::string& s) { return RowOf(s, 1) == NoFilesHeader(Work + "/EMPTY/*.*"); }));
    LeaveThroughBanner();
}

TEST_F(PickerTerminal, AMissingStartDirectoryGivesUpThroughTheBanner) {
    ASSERT_TRUE(Start({CASECONV_PATH, "u", "NOSUCH"}));
    ASSERT_TRUE(T.WaitForText("Path Not Found"));
    EXPECT_EQ(T.Row(1), "Path Not Found");
    ASSERT_TRUE(T.WaitForText("Anselm Q Dorwick", 5000));
    EXPECT_EQ(T.ExitStatus(), 1) << "a target not found is a failure, for all the banner";
}

TEST_F(PickerTerminal, ClicksInsideThePageCellsPickAndOutsidePickNothing) {
    MakeFiles(".", 798);  // the last page, 781 to 798, ends in a half row
    TmuxOptions options;
    options.Recorded = true;  // a click that picks nothing draws the same page again
    ASSERT_TRUE(Start({CASECONV_PATH}, options));
    int drawn = 0;
    ASSERT_TRUE(NextPageDrawn(T, drawn)) << T.Capture();
    // Entry 6: row 3, columns 21 to 40; its text is clicked.
    T.SendBytes(Click(24, 3));
    AnswerMode("u");
    ASSERT_TRUE(NextPageDrawn(T, drawn)) << T.Capture();
    EXPECT_EQ(Contents("N006.TXT"), "N6 TEXT\n");
    // The header, the gap under it, the lines under the list, the prompt.
    for (auto [column, row] : {std::pair{5, 1}, std::pair{70, 1}, std::pair{5, 17}, std::pair{45, 18}, std::pair{10, 19}, std::pair{3, 25}}) {
        T.SendBytes(Click(column, row));
        ASSERT_TRUE(NextPageDrawn(T, drawn)) << "a click at " << column << "," << row << " picked\n" << T.Capture();
    }
    // The right edge belongs to the fourth cell.
    T.SendBytes(Click(80, 2));
    AnswerMode("u");
    ASSERT_TRUE(NextPageDrawn(T, drawn)) << T.Capture();
    EXPECT_EQ(Contents("N004.TXT"), "N4 TEXT\n");

    for (int page = 1; page <= 13; ++page) {
        T.SendKeys({"PageDown"});
        ASSERT_TRUE(NextPageDrawn(T, drawn)) << page;
        EXPECT_EQ(CellText(T.Capture(), 1), Entry(page * 60 + 1));
    }
    // Row 6 holds 797 and 798; its other two cells are empty.
    for (auto [column, row] : {std::pair{50, 6}, std::pair{70, 6}, std::pair{5, 7}}) {
        T.SendBytes(Click(column, row));
        ASSERT_TRUE(NextPageDrawn(T, drawn)) << "a click at " << column << "," << row << " picked\n" << T.Capture();
        EXPECT_EQ(CellText(T.Capture(), 1), "781 N781.TXT");
    }
    T.SendBytes(Click(25, 6));
    AnswerMode("u");
    // After a pass the picker starts again on page 0.
    ASSERT_TRUE(NextPageDrawn(T, drawn)) << T.Capture();
    EXPECT_EQ(CellText(T.Capture(), 1), "1 N001.TXT");
    EXPECT_EQ(Contents("N798.TXT"), "N798 TEXT\n");
    LeaveThroughBanner();
    EXPECT_EQ(Contents("N005.TXT"), "n5 text\n");
    EXPECT_EQ(Contents("N797.TXT"), "n797 text\n");
    EXPECT_EQ(PagesDrawn(T), drawn) << "every page drawn was waited for";
}

// The whole road as a user takes it: a number, the arrows, a click, three
// files converted in one run, out through the banner.
TEST_F(PickerTerminal, PickByNumberArrowsAndClickThenLeave) {
    MakeFile("ALPHA.TXT", "alpha one\n");
    MakeFile("BETA.TXT", "Beta Two\n");
    MakeFile("GAMMA.TXT", "gamma three\n");
    MakeFile("DELTA.TXT", "delta four\n");
    MakeFile("PHOTO.GIF", "gif");
    ASSERT_TRUE(Start({CASECONV_PATH}));
    ASSERT_TRUE(WaitPage());
    std::string s = T.Capture();
    EXPECT_EQ(RowOf(s, 1), DirectoryHeader(Work + "/*.*"));
    EXPECT_EQ(RowOf(s, 2), "1 ALPHA.TXT         2 BETA.TXT          3 DELTA.TXT         4 GAMMA.TXT");
    EXPECT_EQ(RowOf(s, 3), CursorUpLine);
    EXPECT_EQ(RowOf(s, 4), Prompt);

    // By number; a key that is no mode asks again.
    TypeLine("2");
    AnswerMode("x");
    ASSERT_TRUE(T.WaitFor([](const std::string& x) { return x.find(ModeQuestion + "\n" + ModeQuestion) != std::string::npos; }));
    EXPECT_NE(T.Capture().find("Upcase, Downcase, or Mixedcase"), std::string::npos);
    T.SendLiteral("u");
    ASSERT_TRUE(WaitPage());
    EXPECT_EQ(Contents("BETA.TXT"), "BETA TWO\n");

    // The grid: the arrow that starts it does not move it; Esc leaves it.
    T.SendKeys({"Down"});
    ASSERT_TRUE(T.WaitFor([&](const std::string&) {
        std::string row = Rows(T.Capture(true))[1];
        return row.find("\x1b[91m") != std::string::npos && row.find("\x1b[43m") != std::string::npos;
    })) << "light red on brown on the first cell";
    std::string row2 = Rows(T.Capture(true))[1];
    EXPECT_LT(row2.find("\x1b[91m"), row2.find("ALPHA")) << row2;
    EXPECT_GT(row2.find("\x1b[36m"), row2.find("ALPHA")) << "the second cell is not highlighted";
    T.SendKeys({"Escape"});
    ASSERT_TRUE(T.WaitFor([&](const std::string&) { return Rows(T.Capture(true))[1].find("\x1b[91m") == std::string::npos; }));
    ASSERT_TRUE(WaitPage());

    // Right twice to the third cell, Enter.
    T.SendKeys({"Up"});
    ASSERT_TRUE(T.WaitFor([&](const std::string&) { return Rows(T.Capture(true))[1].find("\x1b[91m") != std::string::npos; }));
    T.SendKeys({"Right"});
    T.SendKeys({"Right"});
    ASSERT_TRUE(T.WaitFor([&](const std::string&) {
        std::string row = Rows(T.Capture(true))[1];
        size_t red = row.find("\x1b[91m");
        return red != std::string::npos && red > row.find("BETA") && red < row.find("DELTA");
    })) << Rows(T.Capture(true))[1];
    T.SendKeys({"Enter"});
    AnswerMode("d");
    ASSERT_TRUE(WaitPage());
    EXPECT_EQ(Contents("DELTA.TXT"), "delta four\n");

    // A click on GAMMA, Mixedcase.
    T.SendBytes(Click(66, 2));
    AnswerMode("m");
    ASSERT_TRUE(WaitPage());
    EXPECT_EQ(Contents("GAMMA.TXT"), "Gamma Three\n");

    LeaveThroughBanner();
    EXPECT_EQ(Contents("ALPHA.TXT"), "alpha one\n");
    EXPECT_FALSE(ScratchLeftIn(fs::path(Work)));
    EXPECT_EQ(T.SttyBefore(), T.SttyAfter());
}

// A link to a file is listed and picked like the file; the file it ends
// in is converted, in place or as the copy of a file of another directory,
// and the link stays as it was.
TEST_F(PickerTerminal, APickedLinkConvertsTheFileItEndsIn) {
    MakeFile("ALONE.TXT", "alone\n");
    MakeFile("DATA/REAL.TXT", "real text\n");
    MakeFile("SRC/LINK.TXT", "from src\n");
    fs::create_symlink("DATA/REAL.TXT", fs::path(Work) / "LINK.TXT");
    fs::create_directory_symlink("DATA", fs::path(Work) / "DIRLINK");
    fs::create_symlink("MISSING.TXT", fs::path(Work) / "GONE.TXT");
    struct stat link;
    ASSERT_EQ(lstat((Work + "/LINK.TXT").c_str(), &link), 0);
    ASSERT_TRUE(Start({CASECONV_PATH, "u"}));
    ASSERT_TRUE(WaitPage());
    EXPECT_EQ(T.Row(2), "1 ALONE.TXT         2 LINK.TXT") << "links to anything but a file are not listed";
    TypeLine("2");
    ASSERT_TRUE(WaitPage());
    EXPECT_EQ(Contents("DATA/REAL.TXT"), "REAL TEXT\n");
    TypeLine("SRC");
    ASSERT_TRUE(WaitPage([&](const std::string& s) { return RowOf(s, 1).find("/SRC/*.*") != std::string::npos; }));
    TypeLine("1");
    ASSERT_TRUE(WaitPage());
    EXPECT_EQ(Contents("DATA/REAL.TXT"), "FROM SRC\n");
    LeaveThroughBanner();
    EXPECT_EQ(Contents("SRC/LINK.TXT"), "from src\n");
    struct stat after;
    ASSERT_EQ(lstat((Work + "/LINK.TXT").c_str(), &after), 0);
    EXPECT_TRUE(S_ISLNK(after.st_mode));
    EXPECT_EQ(after.st_ino, link.st_ino);
    EXPECT_EQ(fs::read_symlink(fs::path(Work) / "LINK.TXT"), "DATA/REAL.TXT");
    EXPECT_FALSE(ScratchLeftIn(fs::path(Work)));
    EXPECT_FALSE(ScratchLeftIn(fs::path(Work) / "DATA"));
}

TEST_F(PickerTerminal, LongAndUnusualNamesAreShownClippedAndPickedWhole) {
    // A start-up directory whose path does not fit in row 1.
    std::string deep = "a-directory-whose-name-is-long-enough-to-push-the-header-out-of-its-row";
    fs::create_directories(fs::path(Work) / deep);
    Work += "/" + deep;
    std::string longName = "a-very-long-name-of-a-file.txt";
    MakeFile(longName, "long\n");
    MakeFile("Donn\xC3\xA9" "e.txt", "utf\n");
    MakeFile("tab\there.txt", "tab\n");
    ASSERT_TRUE(Start({CASECONV_PATH, "u"}));
    ASSERT_TRUE(WaitPage());
    std::string s = T.Capture();
    std::string header = RowOf(s, 1);
    std::string searchPath = Work + "/*.*";
    std::string tail = "\xE2\x80\xA6" + searchPath.substr(searchPath.size() - 54);
    EXPECT_EQ(header, "           Directory Of " + tail) << "79 cells: the path's end, marked";
    EXPECT_EQ(CellText(s, 1), "1 Donn\xC3\xA9" "e.txt");
    EXPECT_EQ(CellText(s, 2), "2 a-very-long-name\xE2\x80\xA6") << "19 cells at most, the cut marked";
    EXPECT_EQ(CellText(s, 3), "3 tab\xE2\x90\x89here.txt") << "a tab shows as its picture";
    EXPECT_EQ(RowOf(s, 3), CursorUpLine) << "nothing wrapped";
    TypeLine("2");
    ASSERT_TRUE(WaitPage());
    EXPECT_EQ(Contents(longName), "LONG\n");
    TypeLine("3");
    ASSERT_TRUE(WaitPage());
    EXPECT_EQ(Contents("tab\there.txt"), "TAB\n");
    LeaveThroughBanner();
}

// Each character takes the cells the terminal gives it: two for a wide
// one (an emoji too), none for a combining mark; a name cut at its cell's
// end never splits a wide character. A page turned and turned back is
// drawn cell for cell as it was, nothing left of the other page.
TEST_F(PickerTerminal, WideAndCombiningNamesTakeTheirCells) {
    MakeFiles(".", 64);
    const std::string wide = "\u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u30eb.txt";  // 日本語のファイル.txt
    for (const std::string& name : {std::string("ab\u65e5\u672c.txt"), std::string("cafe\u0301.txt"),
                                    std::string("emoji\U0001F600.txt"), wide})
        MakeFile(name, "wide\n");
    ASSERT_TRUE(Start({CASECONV_PATH, "u"}));
    ASSERT_TRUE(WaitPage([](const std::string& s) { return RowOf(s, 2).rfind("1 N001.TXT", 0) == 0; }));
    std::string firstPage = T.Capture(true);

    T.SendKeys({"PageDown"});
    ASSERT_TRUE(WaitPage([](const std::string& s) { return RowOf(s, 2).rfind("61 N061.TXT", 0) == 0; })) << T.Capture();
    std::string page = T.Capture();
    EXPECT_EQ(RowOf(page, 3),
              "65 ab\u65e5\u672c.txt       66 cafe\u0301.txt         67 emoji\U0001F600.txt      "
              "68 \u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u2026");
    EXPECT_EQ(RowOf(page, 4), CursorUpLine) << "nothing wrapped";

    T.SendKeys({"PageUp"});
    ASSERT_TRUE(WaitPage([](const std::string& s) { return RowOf(s, 2).rfind("1 N001.TXT", 0) == 0; })) << T.Capture();
    EXPECT_EQ(T.Capture(true), firstPage);

    T.SendKeys({"PageDown"});
    ASSERT_TRUE(WaitPage([](const std::string& s) { return RowOf(s, 2).rfind("61 N061.TXT", 0) == 0; })) << T.Capture();
    TypeLine("68");
    ASSERT_TRUE(WaitPage());
    EXPECT_EQ(Contents(wide), "WIDE\n") << "the name picked whole";
    LeaveThroughBanner();
}

TEST_F(PickerTerminal, TheMixedcaseStateCarriesFromFileToFile) {
    MakeFile("A.TXT", "xyz abc");  // ends inside a word, no line end
    MakeFile("B.TXT", "def ghi\n");
    MakeFile("C.TXT", "\njkl\n");
    ASSERT_TRUE(Start({CASECONV_PATH, "m"}));
    ASSERT_TRUE(WaitPage());
    for (std::string pick : {"1", "2", "3"}) {
        TypeLine(pick);
        ASSERT_TRUE(WaitPage());
    }
    LeaveThroughBanner();
    EXPECT_EQ(Contents("A.TXT"), "Xyz Abc");
    EXPECT_EQ(Contents("B.TXT"), "def Ghi\n") << "the first letter goes on the word before";
    EXPECT_EQ(Contents("C.TXT"), "\nJkl\n");
}

// The end of keyboard input at the mode question ends the run as Ctrl-C
// does, and the pass's new file goes with it.
TEST_F(PickerTerminal, InputEndingAtTheModeQuestionLeavesNoFileBehind) {
    MakeFile("HERE.TXT", "here\n");
    MakeFile("DOCS/AWAY.TXT", "away\n");
    for (std::string directory : {"", "DOCS"}) {
        SCOPED_TRACE(directory.empty() ? "in place" : "a new copy");
        TmuxTerminal t;
        TmuxOptions options;
        options.WorkingDirectory = Work;
        options.PipedInput = true;
        ASSERT_TRUE(t.Start({CASECONV_PATH}, options));
        t.WriteInput("");  // the program's start waits for the pipe's writer
        ASSERT_TRUE(t.WaitForText(Prompt));
        if (!directory.empty()) {
            t.WriteInput(directory + "\r");
            ASSERT_TRUE(t.WaitForText("DOCS/*.*"));
            ASSERT_TRUE(t.WaitForText(Prompt));
        }
        t.WriteInput("1\r");
        ASSERT_TRUE(t.WaitForText(ModeQuestion));
        t.CloseInput();
        EXPECT_EQ(t.ExitStatus(), 255);
        EXPECT_NE(t.Capture().find("^C"), std::string::npos);
        EXPECT_FALSE(ScratchLeftIn(fs::path(Work)));
        EXPECT_FALSE(fs::exists(fs::path(Work) / "AWAY.TXT"));
        EXPECT_EQ(Contents("HERE.TXT"), "here\n");
    }
}

}  // namespace
