// Runs as a user without privilege (nobody, when the suite runs as root):
// a read-only output, a read-only directory, a sticky directory holding
// another user's file. Nothing is replaced that the user may not replace.
#include "faults/FaultHarness.h"
#include "support/SharedTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Unprivileged : ::testing::Test {
    SharedTempDir Dir;
    std::string Work = Dir / "w";

    void SetUp() override {
        SKIP_UNLESS(!IsRoot() || HaveTool("setpriv"), "setpriv is not installed");
        SKIP_UNLESS_REACHABLE(Dir);
        chmod(Dir.Path().c_str(), 0755);
        mkdir(Work.c_str(), 0755);
    }

    Outcome Convert(const std::vector<std::string>& args, const std::string& directory) {
        FaultRun run;
        run.Args = args;
        run.Directory = directory;
        run.Prefix = UnprivilegedPrefix();
        return RunFault(run);
    }

    void ExpectRefused(const std::vector<std::string>& args, const std::string& directory, const std::string& out,
                       int status, const std::string& what) {
        Snapshot before = TakeSnapshot(Dir.Path());
        Outcome o = Convert(args, directory);
        EXPECT_EQ(o.Result.Out.substr(0, out.size()), out) << what;
        EXPECT_EQ(o.Result.ExitCode, status) << what;
        EXPECT_EQ(DescribeChanges(before, TakeSnapshot(Dir.Path())), "") << what;
        EXPECT_EQ(o.Sanitizer, "") << what;
    }
};

TEST_F(Unprivileged, ReadOnlyOutputIsNotReplaced) {
    WriteFileBytes(Work + "/a.txt", SampleText(3000));
    WriteFileBytes(Work + "/ro.txt", "read-only text");
    ASSERT_TRUE(GiveToUnprivileged(Work));
    chmod((Work + "/ro.txt").c_str(), 0444);
    ExpectRefused({"u", "ro.txt"}, Work, "Output file open error\n", 1, "in place");
    ExpectRefused({"u", "a.txt", "ro.txt"}, Work, "Output file open error\n", 1, "third parameter");
    mkdir((Work + "/sub").c_str(), 0755);
    WriteFileBytes(Work + "/sub/ro.txt", "the source");
    ASSERT_TRUE(GiveToUnprivileged(Work));
    ExpectRefused({"u", "sub/ro.txt"}, Work, "Output file open error\n", 1, "copy over it");
}

TEST_F(Unprivileged, ReadOnlyDirectoryGetsNoFile) {
    mkdir((Work + "/ro").c_str(), 0755);
    WriteFileBytes(Work + "/ro/a.txt", SampleText(3000));
    WriteFileBytes(Work + "/b.txt", SampleText(3000));
    ASSERT_TRUE(GiveToUnprivileged(Work));
    chmod((Work + "/ro").c_str(), 0555);
    ExpectRefused({"d", "a.txt"}, Work + "/ro", "Output file open error\n", 1, "in place");
    ExpectRefused({"d", "../b.txt"}, Work + "/ro", "Output file open error\n", 1, "new copy");
    ExpectRefused({"d", "b.txt", "ro/new.txt"}, Work, "Output file open error\n", 1, "third parameter");
    // The source may still be converted into a copy elsewhere.
    Outcome o = Convert({"m", "ro/a.txt"}, Work);
    EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Out;
    EXPECT_TRUE(ReadFileBytes(Work + "/a.txt") == Converted(SampleText(3000), 'M'));
}

// A file of another user in a world-writable sticky directory: even where
// its mode lets anyone write it, its new text would be the user's, which
// the directory would not let replace it anyway. Nothing is made.
TEST_F(Unprivileged, AnotherUsersFileInAStickyDirectoryStays) {
    SKIP_UNLESS(IsRoot(), "needs a file of another user, which only root can make");
    chmod(Work.c_str(), 01777);
    WriteFileBytes(Work + "/theirs.txt", SampleText(3000));
    chmod((Work + "/theirs.txt").c_str(), 0666);
    WriteFileBytes(Work + "/kept.txt", SampleText(3000));
    chmod((Work + "/kept.txt").c_str(), 0644);
    ExpectRefused({"u", "theirs.txt"}, Work, "Output file open error\n", 1, "writable by all");
    ExpectRefused({"u", "kept.txt"}, Work, "Output file open error\n", 1, "read-only to others");
}

}  // namespace
