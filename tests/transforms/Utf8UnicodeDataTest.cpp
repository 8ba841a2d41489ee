// Every code point through the real programs with --utf8, against a reading
// of UnicodeData.txt of this test's own (not the generator's): each simple
// case mapping is taken where its UTF-8 form is as long as the character's,
// and in Mixedcase the letters (L*), marks (M*) and apostrophes keep a word
// going.
#include "Utf8Text.h"
#include "transforms/Utf8CaseTables.h"
#include "support/ProgramRun.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string DataDirectory = "/usr/share/unicode";

struct CodePoint {
    char Category = 'C';  // the major class: L, M, N, P, S, Z, C
    char32_t Upper = 0, Lower = 0, Title = 0;  // 0: none given
};

std::map<char32_t, CodePoint> ReadUnicodeData() {
    std::map<char32_t, CodePoint> data;
    std::ifstream in(DataDirectory + "/UnicodeData.txt");
    std::string line;
    char32_t rangeStart = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ';')) f.push_back(field);
        while (f.size() < 15) f.emplace_back();
        char32_t c = static_cast<char32_t>(std::stoul(f[0], nullptr, 16));
        auto hex = [](const std::string& s) { return s.empty() ? 0 : static_cast<char32_t>(std::stoul(s, nullptr, 16)); };
        CodePoint p{f[2][0], hex(f[12]), hex(f[13]), hex(f[14])};
        if (f[1].find(", First>") != std::string::npos) {
            rangeStart = c;
            continue;
        }
        char32_t from = f[1].find(", Last>") != std::string::npos ? rangeStart : c;
        for (char32_t x = from; x <= c; ++x) data[x] = p;
    }
    return data;
}

int Utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// A mapping counts only where its UTF-8 form is exactly as long.
char32_t Kept(char32_t c, char32_t to) { return to != 0 && Utf8Length(to) == Utf8Length(c) ? to : c; }

std::string UnicodeVersion() {
    std::ifstream in(DataDirectory + "/ReadMe.txt");
    std::stringstream all;
    all << in.rdbuf();
    std::smatch m;
    std::string text = all.str();
    return std::regex_search(text, m, std::regex("for Version (\\d+\\.\\d+\\.\\d+)")) ? m[1].str() : "";
}

struct Utf8UnicodeData : ::testing::Test {
    void SetUp() override {
        SKIP_UNLESS(FileExists(DataDirectory + "/UnicodeData.txt"),
                    "no /usr/share/unicode/UnicodeData.txt (Debian's unicode-data package)");
        Data = ReadUnicodeData();
    }
    std::map<char32_t, CodePoint> Data;

    const CodePoint& At(char32_t c) {
        static const CodePoint None{};
        auto found = Data.find(c);
        return found == Data.end() ? None : found->second;
    }
    // The pieces, each one character's text and what it must become, run
    // through the program as one text; the differences, a few of them named.
    std::string Differences(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& pieces) {
        std::string in, expected;
        for (auto& [from, to] : pieces) {
            in += from;
            expected += to;
        }
        // Megabytes each way: the input comes from a file.
        TempDir work;
        WriteFileBytes(work / "in.txt", in);
        ProgramOptions options;
        options.Directory = work.Path();
        std::vector<std::string> words = {"-c", "exec \"$@\" <in.txt", "sh", CASECONV_PATH};
        words.insert(words.end(), args.begin(), args.end());
        ProgramResult r = RunProgramProcess("/bin/sh", words, options);
        if (r.ExitCode != 0) return "status " + std::to_string(r.ExitCode) + ": " + r.Err;
        if (r.Out.size() != expected.size())
            return "the output is " + std::to_string(r.Out.size()) + " bytes, not " + std::to_string(expected.size());
        std::string said;
        int count = 0;
        size_t at = 0;
        for (auto& [from, to] : pieces) {
            if (r.Out.compare(at, to.size(), to) != 0 && ++count <= 10)
                said += "\n  '" + from + "' gave '" + r.Out.substr(at, to.size()) + "', not '" + to + "'";
            at += to.size();
        }
        return count == 0 ? "" : std::to_string(count) + " differ:" + said;
    }
};

// The code points of one property of DerivedCoreProperties.txt.
std::vector<bool> ReadProperty(const std::string& name) {
    std::vector<bool> has(0x110000);
    std::ifstream in(DataDirectory + "/DerivedCoreProperties.txt");
    std::string line;
    std::regex entry("^([0-9A-F]+)(?:\\.\\.([0-9A-F]+))? *; ([A-Za-z_]+) *#.*");
    std::smatch m;
    while (std::getline(in, line)) {
        if (!std::regex_match(line, m, entry) || m[3] != name) continue;
        unsigned long first = std::stoul(m[1], nullptr, 16);
        unsigned long last = m[2].matched ? std::stoul(m[2], nullptr, 16) : first;
        for (unsigned long c = first; c <= last; ++c) has[c] = true;
    }
    return has;
}

// The traits that place a final sigma, for every code point.
TEST_F(Utf8UnicodeData, CasedAndCaseIgnorableAsDerived) {
    SKIP_UNLESS(FileExists(DataDirectory + "/DerivedCoreProperties.txt"), "no DerivedCoreProperties.txt beside it");
    std::vector<bool> cased = ReadProperty("Cased"), ignorable = ReadProperty("Case_Ignorable");
    ASSERT_TRUE(cased['A'] && ignorable['\'']) << "the file reads";
    int differ = 0;
    for (char32_t c = 0; c < 0x110000 && differ < 10; ++c) {
        uint8_t traits = Utf8CaseOf(c).Traits;
        if (((traits & Utf8Cased) != 0) != cased[c] || ((traits & Utf8CaseIgnorable) != 0) != ignorable[c]) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
            ++differ;
        }
    }
}

TEST_F(Utf8UnicodeData, TheTablesAreOfTheDatabaseOnTheMachine) {
    EXPECT_EQ(UnicodeVersion(), Utf8CaseUnicodeVersion)
        << "tools/MakeUtf8CaseTables.py makes the tables again from this machine's database";
}

// Every scalar value but the NUL byte, one after another: upper and lower
// case each as the data has it, where the length stays.
TEST_F(Utf8UnicodeData, UpcaseAndDowncaseOfEveryCharacter) {
    for (char mode : {'U', 'D'}) {
        std::vector<std::pair<std::string, std::string>> pieces;
        for (char32_t c = 1; c <= 0x10FFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const CodePoint& p = At(c);
            pieces.emplace_back(Utf8(c), Utf8(Kept(c, mode == 'U' ? p.Upper : p.Lower)));
        }
        EXPECT_EQ(Differences({"--utf8", std::string(1, mode), "-"}, pieces), "") << mode;
    }
}

// Each character twice after a space, then "a": a letter takes its title
// case and then its lower case; the "a" after it is lower case where the
// character keeps a word going (a letter, an apostrophe; a mark only after
// a letter, and here it follows a space).
TEST_F(Utf8UnicodeData, MixedcaseOfEveryCharacter) {
    std::vector<std::pair<std::string, std::string>> pieces;
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const CodePoint& p = At(c);
        bool letter = p.Category == 'L';
        bool apostrophe = c == '\'' || c == 0x2019 || c == 0x02BC;
        std::string text = Utf8(c);
        std::string expected = text + text;
        if (letter) {
            char32_t title = p.Title != 0 ? p.Title : p.Upper;
            expected = Utf8(Kept(c, title)) + Utf8(Kept(c, p.Lower));
        }
        pieces.emplace_back(" " + text + text + "a", " " + expected + (letter || apostrophe ? "a" : "A"));
    }
    EXPECT_EQ(Differences({"--utf8", "m", "-"}, pieces), "");
}

// SpecialCasing.txt's mappings without a condition, as UTF-8: upper,
// lower and title case.
struct FullCase {
    std::string Upper, Lower, Title;
};

std::map<char32_t, FullCase> ReadSpecialCasing() {
    std::map<char32_t, FullCase> cases;
    std::ifstream in(DataDirectory + "/SpecialCasing.txt");
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::vector<std::string> f;
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ';')) f.push_back(field);
        if (f.size() != 5 || f[4].find_first_not_of(' ') != std::string::npos) continue;  // a condition
        auto text = [](const std::string& codes) {
            std::stringstream each(codes);
            std::string out, code;
            while (each >> code) out += Utf8(static_cast<char32_t>(std::stoul(code, nullptr, 16)));
            return out;
        };
        cases[static_cast<char32_t>(std::stoul(f[0], nullptr, 16))] = {text(f[3]), text(f[1]), text(f[2])};
    }
    return cases;
}

// With --full every code point takes its full case: SpecialCasing.txt's
// where it has one, else the simple one, whatever its length.
TEST_F(Utf8UnicodeData, FullCaseOfEveryCharacter) {
    SKIP_UNLESS(FileExists(DataDirectory + "/SpecialCasing.txt"), "no SpecialCasing.txt beside it");
    std::map<char32_t, FullCase> special = ReadSpecialCasing();
    ASSERT_EQ(special[0xDF].Upper, "SS") << "the file reads";
    auto full = [&](char32_t c, char which) {
        auto found = special.find(c);
        const CodePoint& p = At(c);
        char32_t title = p.Title != 0 ? p.Title : p.Upper;
        if (found != special.end()) return which == 'U' ? found->second.Upper : which == 'D' ? found->second.Lower : found->second.Title;
        char32_t to = which == 'U' ? p.Upper : which == 'D' ? p.Lower : title;
        return Utf8(to != 0 ? to : c);
    };
    for (char mode : {'U', 'D'}) {
        std::vector<std::pair<std::string, std::string>> pieces;
        for (char32_t c = 1; c <= 0x10FFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            pieces.emplace_back(Utf8(c), full(c, mode));
        }
        EXPECT_EQ(Differences({"--full", std::string(1, mode), "-"}, pieces), "") << mode;
    }
    std::vector<std::pair<std::string, std::string>> pieces;
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        bool letter = At(c).Category == 'L';
        bool apostrophe = c == '\'' || c == 0x2019 || c == 0x02BC;
        std::string text = Utf8(c);
        std::string expected = letter ? full(c, 'T') + full(c, 'D') : text + text;
        pieces.emplace_back(" " + text + text + "a", " " + expected + (letter || apostrophe ? "a" : "A"));
    }
    EXPECT_EQ(Differences({"--full", "m", "-"}, pieces), "");
}

}  // namespace
