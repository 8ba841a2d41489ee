// Runs as a user without privilege (nobody, when the suite runs as root):
// a read-only output, a read-only directory, a sticky directory holding
// another user's file, another user's file the user may write. Nothing is
// replaced that the user may not replace, or could not give back.
#include "faults/FaultHarness.h"
#include "support/SharedTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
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

// Another user's file that this user may write, in a directory it may
// write (not sticky): its new text would be this user's, and only root can
// give a file away; nor can a file of a group the user is not in be given
// back its group. Refused before anything is made, with the line that says
// why; the batch goes on with the next file.
TEST_F(Unprivileged, AFileItCouldNotGiveBackIsLeftAsItIs) {
    SKIP_UNLESS(IsRoot(), "needs files of another user, which only root can make");
    const uid_t Nobody = UnprivilegedUid();
    const gid_t NoGroup = 65534;  // the group the unprivileged runs take
    const std::string Theirs = "owned by another user; the converted file would be yours, left as it is";
    const std::string OtherGroup = "in a group you are not in; the converted file would be in yours, left as it is";
    std::string shared = Work + "/shared";
    struct Form {
        const char* What;
        std::vector<std::string> Args;
        std::string Directory;
        std::string Kept;      // the file left as it is, in shared
        std::string Line;      // on standard error
        std::string Converted; // the batch's next file, in shared
    } forms[] = {
        {"in place", {"u", "notes.txt"}, shared, "notes.txt", "caseconv: notes.txt: " + Theirs, ""},
        {"output parameter", {"u", "mine.txt", "notes.txt"}, shared, "notes.txt", "caseconv: notes.txt: " + Theirs, ""},
        {"copy over it", {"u", "../src/notes.txt"}, shared, "notes.txt", "caseconv: notes.txt: " + Theirs, ""},
        {"batch", {"-i", "u", "shared/notes.txt", "shared/mine.txt"}, Work, "notes.txt",
         "caseconv: shared/notes.txt: " + Theirs, "mine.txt"},
        {"its own file in root's group", {"u", "ours.txt"}, shared, "ours.txt", "caseconv: ours.txt: " + OtherGroup, ""},
        {"batch, its own file in root's group", {"-i", "u", "shared/ours.txt", "shared/mine.txt"}, Work, "ours.txt",
         "caseconv: shared/ours.txt: " + OtherGroup, "mine.txt"},
    };
    const std::string text = SampleText(3000);
    for (const Form& f : forms) {
        mkdir(shared.c_str(), 0777);
        chmod(shared.c_str(), 0777);
        mkdir((Work + "/src").c_str(), 0755);
        WriteFileBytes(Work + "/src/notes.txt", text);
        struct Planted {
            const char* Name;
            uid_t Owner;
            gid_t Group;
            unsigned Mode;
        } planted[] = {{"notes.txt", 0, NoGroup, 0664}, {"mine.txt", Nobody, NoGroup, 0644}, {"ours.txt", Nobody, 0, 0640}};
        for (const Planted& p : planted) {
            std::string path = shared + "/" + p.Name;
            WriteFileBytes(path, text);
            ASSERT_EQ(chown(path.c_str(), p.Owner, p.Group), 0);
            chmod(path.c_str(), p.Mode);
        }
        std::string kept = shared + "/" + f.Kept;
        struct stat old;
        ASSERT_EQ(stat(kept.c_str(), &old), 0);
        Snapshot before = TakeSnapshot(Dir.Path());
        Outcome o = Convert(f.Args, f.Directory);
        Snapshot after = TakeSnapshot(Dir.Path());
        EXPECT_EQ(o.Result.ExitCode, 1) << f.What << "\n" << o.Result.Out;
        EXPECT_EQ(o.Result.Err, f.Line + "\n") << f.What;
        if (f.Converted.empty()) {
            EXPECT_EQ(o.Result.Out, "Output file open error\n") << f.What;
            EXPECT_EQ(DescribeChanges(before, after), "") << f.What;
        } else {
            // Only the next file changed, converted.
            std::string next = "w/shared/" + f.Converted;
            EXPECT_EQ(after[next].Bytes, Converted(text, 'U')) << f.What;
            after[next] = before[next];
            EXPECT_EQ(DescribeChanges(before, after), "") << f.What;
        }
        struct stat now;
        ASSERT_EQ(stat(kept.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, old.st_ino) << f.What;
        EXPECT_EQ(now.st_gid, old.st_gid) << f.What;
        EXPECT_EQ(o.Sanitizer, "") << f.What;
        EXPECT_EQ(Dir.Remove(Work + "/shared"), "");
        EXPECT_EQ(Dir.Remove(Work + "/src"), "");
    }
}

}  // namespace
