// A scratch file that cannot be removed: the run says which file it left
// and why, and its status is not 0, in every form. The directory is
// append-only (ext4's chattr +a: entries are made but never taken away),
// or the removal fails with an error injected.
#include "faults/FaultHarness.h"
#include "faults/LoopDisks.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

const std::string Text = SampleText(40000);
const std::string Binary = std::string("some text\0more", 14);

std::string LeftLine(const std::string& file, const std::string& why, const std::string& scratch,
                     const std::string& removal, const std::string& directory = "./") {
    return "caseconv: " + file + ": " + why + "; its scratch file '" + directory + scratch +
           "' is left, as it could not be removed: " + removal + "\n";
}

// An ext4 file system of its own, on a loop device, with an append-only
// directory in it.
struct AppendOnlyDirectory : ::testing::Test {
    TempDir Dir;
    LoopDisks Disks{Dir.Path()};
    std::string Mount = Dir / "mnt";
    std::string Work = Mount + "/work";

    void SetUp() override {
        SKIP_UNLESS(IsRoot(), "loop devices, mounts and chattr +a need root");
        for (const char* tool : {"losetup", "mount", "umount", "mkfs.ext4", "chattr", "truncate"})
            SKIP_UNLESS(HaveTool(tool), tool << " is not installed");
        SKIP_UNLESS(FileExists("/dev/loop-control"), "no loop devices here");
        std::string image = Dir / "disk.img";
        ASSERT_EQ(RunTool({"truncate", "-s", "32M", image}).ExitCode, 0);
        std::string device = Disks.Attach(image);
        ASSERT_NE(device, "") << Disks.Problem;
        ProgramResult made = RunTool({"mkfs.ext4", "-q", device});
        ASSERT_EQ(made.ExitCode, 0) << made.Err;
        mkdir(Mount.c_str(), 0755);
        ASSERT_TRUE(Disks.Mount(device, Mount, {})) << Disks.Problem;
        mkdir(Work.c_str(), 0755);
        WriteFileBytes(Work + "/a.txt", Text);
        WriteFileBytes(Work + "/bin.dat", Binary);
        ProgramResult a = RunTool({"chattr", "+a", Work});
        ASSERT_EQ(a.ExitCode, 0) << a.Err;
    }
    void TearDown() override {
        RunTool({"chattr", "-a", Work});
        Disks.TakeAllAway();
    }
};

// The new text cannot take the name (a rename takes an entry away), nor
// can its scratch file go: each is named, with the new text whole in it,
// in the directory as the file's name gave it.
TEST_F(AppendOnlyDirectory, EachScratchFileLeftIsNamed) {
    struct {
        std::vector<std::string> Args;
        int Status;
        std::string Err;
        std::vector<std::string> Left;
        bool FromMount;  // run from the directory above, the files named by their paths
    } cases[] = {
        {{"u", "a.txt"}, 5, LeftLine("a.txt", "Operation not permitted", "!0!1!2!3.2.0", "Operation not permitted"),
         {"!0!1!2!3.2.0"}, false},
        {{"-i", "u", "bin.dat", "a.txt"},
         1,
         LeftLine("bin.dat", "binary, left as it is", "!0!1!2!3.2.0", "Operation not permitted") +
             LeftLine("a.txt", "Operation not permitted", "!0!1!2!3.2.1", "Operation not permitted"),
         {"!0!1!2!3.2.0", "!0!1!2!3.2.1"}, false},
        {{"-i", "u", "work/bin.dat", "work/a.txt"},
         1,
         LeftLine("work/bin.dat", "binary, left as it is", "!0!1!2!3.2.0", "Operation not permitted", "work/") +
             LeftLine("work/a.txt", "Operation not permitted", "!0!1!2!3.2.1", "Operation not permitted", "work/"),
         {"!0!1!2!3.2.0", "!0!1!2!3.2.1"}, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Args[1]);
        FaultRun run;
        run.Args = c.Args;
        run.Directory = c.FromMount ? Mount : Work;
        run.Prefix = {IN_PID_NAMESPACE_PATH};  // process id 2: the names are known
        run.UnderStrace = true;                // LeakSanitizer cannot stop a process there
        Outcome o = RunFault(run);
        EXPECT_EQ(o.Result.ExitCode, c.Status) << o.Result.Out;
        EXPECT_EQ(o.Result.Err, c.Err);
        EXPECT_TRUE(ReadFileBytes(Work + "/a.txt") == Text);
        EXPECT_EQ(ReadFileBytes(Work + "/bin.dat"), Binary);
        EXPECT_EQ(ScratchEntries(Work), c.Left);
        EXPECT_TRUE(ReadFileBytes(Work + "/" + c.Left.back()) == Converted(Text, 'U'));
        EXPECT_EQ(o.Sanitizer, "");
        // Only without the flag do they go.
        ASSERT_EQ(RunTool({"chattr", "-a", Work}).ExitCode, 0);
        for (const std::string& name : c.Left) unlink((Work + "/" + name).c_str());
        ASSERT_EQ(RunTool({"chattr", "+a", Work}).ExitCode, 0);
    }
}

// The removal of a binary file's new text fails: the batch, which leaves
// such a file as it is with status 0, says so and fails.
TEST(LeftoverScratch, AFailedRemovalInTheBatchIsNamedAndFailsIt) {
    SKIP_UNLESS_STRACE();
    TempDir dir;
    std::string work = RealPath(dir.Path());
    WriteFileBytes(work + "/bin.dat", Binary);
    WriteFileBytes(work + "/a.txt", "text\n");
    FaultRun run;
    run.Args = {"-i", "u", "bin.dat", "a.txt"};
    run.Directory = work;
    run.Prefix = StracePrefix(dir / "trace", {work + "/" + TracedScratch, TracedScratch},
                              {"trace=unlinkat", "inject=unlinkat:error=EIO"});
    run.UnderStrace = true;
    Outcome o = RunFault(run);
    EXPECT_EQ(o.Result.ExitCode, 1);
    EXPECT_EQ(o.Result.Err, LeftLine("bin.dat", "binary, left as it is", TracedScratch, "Input/output error"));
    EXPECT_EQ(ReadFileBytes(work + "/bin.dat"), Binary);
    EXPECT_EQ(ReadFileBytes(work + "/a.txt"), "TEXT\n");
    EXPECT_EQ(ScratchEntries(work), std::vector<std::string>{TracedScratch});
    EXPECT_EQ(o.Sanitizer, "");
}

}  // namespace
