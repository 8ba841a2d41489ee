// Names chosen by someone else (escape sequences, a newline, a bell,
// bytes that are no UTF-8, a leading dash, blanks) through every form's
// failure line: each failure is one line on standard error, its name
// quoted so that the shell reads the very name back, and not one control
// byte reaches either stream.
#include "faults/FaultHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

const std::vector<std::string> Names = {
    "t\x1b]2;PWNED\a\x1b[41mRED",  // the title set, the text turned red
    "new\nline",
    "bell\a",
    "c1\xc2\x9b" "31m",            // a one-byte CSI
    "bad\xff\xfeutf8",
    "-dash  and blanks ",
};

// A byte a terminal would act on: C0 but the line's end, DEL, a C1
// control's UTF-8 form.
bool SafeForATerminal(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7F) return false;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return false;
    }
    return true;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) lines.push_back(text.substr(at, end - at));
    if (at < text.size()) lines.push_back(text.substr(at));
    return lines;
}

// What the shell makes of a quoted word.
std::string ReadBack(const std::string& word) {
    ProgramOptions options;
    options.Environment = {"LC_ALL=C"};
    return RunProgramProcess("bash", {"-c", "printf %s " + word}, options).Out;
}

struct Expected {
    std::string Name;
    std::string Reason;
};

// Standard error holds the lines expected, in their order, among others
// (a filter's own message); each names its file as the shell reads it back.
void ExpectLines(const ProgramResult& r, const std::vector<Expected>& expected, size_t others = 0) {
    EXPECT_TRUE(SafeForATerminal(r.Err)) << r.Err;
    EXPECT_TRUE(SafeForATerminal(r.Out)) << r.Out;
    std::vector<std::string> lines = Lines(r.Err);
    ASSERT_EQ(lines.size(), expected.size() + others) << r.Err;
    std::vector<std::string> named(lines.begin() + static_cast<long>(others), lines.end());
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string& line = named[i];
        std::string head = "caseconv: ", tail = ": " + expected[i].Reason;
        ASSERT_GT(line.size(), head.size() + tail.size()) << line;
        EXPECT_EQ(line.substr(0, head.size()), head) << line;
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
        EXPECT_EQ(ReadBack(line.substr(head.size(), line.size() - head.size() - tail.size())), expected[i].Name) << line;
    }
}

struct HostileNames : ::testing::Test {
    TempDir Dir;
    std::string Work = Dir.Path();
    ProgramResult Run(const std::vector<std::string>& args, const std::string& input = "") {
        ProgramOptions options;
        options.Directory = Work;
        options.Input = input;
        return RunProgramProcess(CASECONV_PATH, args, options);
    }
};

constexpr const char* Missing = "No such file or directory";

TEST_F(HostileNames, ASingleRunNamesItsTargetOrItsOutputOnOneLine) {
    WriteFileBytes(Work + "/a.txt", "text\n");
    for (const std::string& name : Names) {
        SCOPED_TRACE(name);
        // A target that is no file is listed as a directory: the picker's line.
        // After "--", a name that starts with "-" is no option.
        ProgramResult r = Run({"u", "--", name});
        EXPECT_EQ(r.ExitCode, 1);
        ExpectLines(r, {{name, Missing}});
        r = Run({"u", "a.txt", "nodir/" + name});
        EXPECT_EQ(r.ExitCode, 1);
        ExpectLines(r, {{"nodir/" + name, Missing}});
    }
}

TEST_F(HostileNames, TheFilterNamesItsTargetOrItsOutputOnOneLine) {
    for (const std::string& name : Names) {
        SCOPED_TRACE(name);
        ProgramResult r = Run({"u", "-", "nodir/" + name}, "text\n");
        EXPECT_EQ(r.ExitCode, 1);
        ExpectLines(r, {{"nodir/" + name, Missing}});
        // "file not found- NAME" comes first, its name shown as glyphs.
        r = Run({"u", "--", name, "-"});
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_EQ(r.Out, "");
        ExpectLines(r, {{name, Missing}}, 1);
        EXPECT_EQ(r.Err.rfind("file not found- ", 0), 0u) << r.Err;
    }
}

TEST_F(HostileNames, TheBatchSaysOneLineForEachFileInTheirOrder) {
    std::vector<std::string> args = {"-i", "u", "--"};
    std::vector<Expected> expected;
    for (const std::string& name : Names) {
        args.push_back(name);
        expected.push_back({name, Missing});
    }
    std::string binary = "bin" + Names[0];
    WriteFileBytes(Work + "/" + binary, std::string("a\0b", 3));
    args.push_back(binary);
    expected.push_back({binary, "binary, left as it is"});
    ProgramResult r = Run(args);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, "");
    ExpectLines(r, expected);
}

// The picker's file whose output cannot be made (a directory has its
// name): the line names the copy in the current directory.
TEST_F(HostileNames, ThePickersFileIsNamedOnOneLine) {
    ASSERT_EQ(mkdir((Work + "/src").c_str(), 0755), 0);
    for (const std::string& name : Names) {
        SCOPED_TRACE(name);
        WriteFileBytes(Work + "/src/" + name, "text\n");
        ASSERT_EQ(mkdir((Work + "/" + name).c_str(), 0755), 0);
        ProgramResult r = Run({"u", "src"}, "1\r");
        EXPECT_EQ(r.ExitCode, 1);
        ExpectLines(r, {{name, "Is a directory"}});
        EXPECT_EQ(Dir.Remove(Work + "/src/" + name), "");
        EXPECT_EQ(Dir.Remove(Work + "/" + name), "");
    }
}

}  // namespace
