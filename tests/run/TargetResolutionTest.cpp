/*
 * Sends ResolveTarget one command line after another from inside a small scratch tree and compares
 * the directory, file name and direct flag it yields. The fixture moves the whole test process
 * into the tree's work directory, since relative targets depend on it, and moves back afterwards.
 * CommandLineStart is given the words before each call, and ResolveTarget then gets only an index.
 */
#include "run/TargetResolution.h"
#include "platform/CommandLine.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace {

struct TargetResolution : ::testing::Test {
    TempDir Work;
    std::string Saved, Here;
    void SetUp() override {
        char buf[PATH_MAX];
        Saved = getcwd(buf, sizeof buf);
        mkdir((Work / "work").c_str(), 0755);
        mkdir((Work / "work/docs").c_str(), 0755);
        WriteFileBytes(Work / "work/a.txt", "a");
        WriteFileBytes(Work / "b.txt", "b");
        WriteFileBytes(Work / "work/docs/c.txt", "c");
        ASSERT_EQ(chdir((Work / "work").c_str()), 0);
        // Read back from the system, not built from Work, so a symbolic link in the temporary path
        // cannot make the expected spelling differ.
        Here = getcwd(buf, sizeof buf);
    }
    // Runs before Work is destroyed, so the process has left the tree when it is removed.
    void TearDown() override { ASSERT_EQ(chdir(Saved.c_str()), 0); }
};

TEST_F(TargetResolution, DecidesBetweenAFileAndADirectory) {
    // Keeps the last slash: /tmp/x/work gives /tmp/x/.
    std::string parent = Here.substr(0, Here.rfind('/') + 1);
    struct { std::vector<std::string> Args; std::string InputDir, FileName; bool Direct; } cases[] = {
        {{"u"}, Here + "/", "", false},
        {{"u", "a.txt"}, Here + "/", "a.txt", true},
        {{"u", "../b.txt"}, parent, "b.txt", true},
        {{"u", Here + "/docs/c.txt"}, Here + "/docs/", "c.txt", true},
        {{"u", "docs"}, "docs/", "", false},
        {{"u", "docs/"}, "docs//", "", false},   // a slash is appended whatever the target ends with
        {{"u", "MISSING.TXT"}, "MISSING.TXT/", "", false},
        {{"u", "*.txt"}, "*.txt/", "", false},
        {{"u", "/dev/null"}, "/dev/", "null", true},  // named as a file, which the pass refuses
    };
    for (auto& c : cases) {
        std::vector<std::string> words = {"caseconv"};
        words.insert(words.end(), c.Args.begin(), c.Args.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        CommandLineStart(static_cast<int>(argv.size()), argv.data());
        // Static, so text from one case is still there in the next: "docs" expects an empty name
        // right after "c.txt" was stored.
        static PathString inputDir, outputDir, fileName;
        bool direct = false;
        ResolveTarget(2, inputDir, outputDir, fileName, direct);
        std::string label = c.Args.size() > 1 ? c.Args[1] : "(none)";
        EXPECT_EQ(View(inputDir), c.InputDir) << label;
        EXPECT_EQ(View(fileName), c.FileName) << label;
        EXPECT_EQ(direct, c.Direct) << label;
        EXPECT_EQ(View(outputDir), Here + "/") << label;
    }
}

}  // namespace
