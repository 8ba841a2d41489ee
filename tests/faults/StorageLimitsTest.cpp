// A full disk and a file-size limit: the new text does not fit, a write
// comes back short and the next one fails. The old text must stay, the
// partial file must go, and the run must say so.
#include "faults/FaultHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// "fN.txt", and "TEXT N\n", appended in place (gcc 12's restrict check
// misreads a literal put before a string in the optimised build).
std::string Numbered(const char* before, int i, const char* after) {
    std::string s = before;
    s += std::to_string(i);
    s += after;
    return s;
}


// A tmpfs of 64 KiB in a private mount namespace, which an ordinary user
// may make too. The files of Seed are copied into it, the program runs in
// it, and what it leaves is copied out to Result.
struct SmallDisk : ::testing::Test {
    TempDir Dir;
    std::string Seed = Dir / "seed";
    std::string Result = Dir / "result";
    std::string Mount = Dir / "mnt";
    std::string Outside = Dir / "outside";
    std::string Size = "64k";  // the file system's

    void SetUp() override {
        SKIP_UNLESS(HaveTool("unshare"), "unshare is not installed");
        for (const std::string& d : {Seed, Result, Mount, Outside}) mkdir(d.c_str(), 0755);
        Outcome probe = Run(CASECONV_PATH, {"x"});
        SKIP_UNLESS(probe.Result.Out == "INVALID PARAMETER x\n",
                    "no user and mount namespace here: " << probe.Result.Err);
    }

    Outcome Run(const std::string& program, const std::vector<std::string>& args) {
        FaultRun run;
        run.Program = program;
        run.Args = args;
        run.Prefix = PrivateMountPrefix("mount -t tmpfs -o size=" + Size + " tmpfs \"$CC_MOUNT\" || exit 120\n"
                                        "cp -a \"$CC_SEED\"/. \"$CC_MOUNT\"/ && cd \"$CC_MOUNT\" || exit 121\n"
                                        "\"$@\"; status=$?\n"
                                        "cp -a \"$CC_MOUNT\"/. \"$CC_RESULT\"/ || exit 122\n"
                                        "exit $status");
        run.Environment = {"CC_MOUNT=" + Mount, "CC_SEED=" + Seed, "CC_RESULT=" + Result};
        return RunFault(run);
    }
};

TEST_F(SmallDisk, TextThatDoesNotFitLeavesTheOldFile) {
    struct {
        const char* What;
        std::vector<std::string> Args;
        bool OldOutput;  // a file of the output's name is there before
    } cases[] = {
        // 40,000 bytes fit once but not twice: the scratch file's second
        // write comes back short, the third fails.
        {"in place", {"u", "a.txt"}, true},
        // 70,000 bytes from another file system into a new file.
        {"new copy", {"m", Outside + "/big.txt"}, false},
        {"copy over an old file", {"d", Outside + "/big.txt"}, true},
        {"third parameter", {"u", Outside + "/big.txt", "out.txt"}, true},
    };
    WriteFileBytes(Outside + "/big.txt", SampleText(70000));
    for (auto& c : cases) {
        for (const std::string& n : ListDirectory(Seed)) unlink((Seed + "/" + n).c_str());
        for (const std::string& n : ListDirectory(Result)) unlink((Result + "/" + n).c_str());
        WriteFileBytes(Seed + "/a.txt", SampleText(40000));
        chmod((Seed + "/a.txt").c_str(), 0640);
        if (c.OldOutput) {
            WriteFileBytes(Seed + "/big.txt", "the old big");
            WriteFileBytes(Seed + "/out.txt", "the old out");
        }
        Snapshot before = TakeSnapshot(Seed);
        Snapshot outside = TakeSnapshot(Outside);
        Outcome o = Run(CASECONV_PATH, c.Args);
        EXPECT_EQ(o.Result.Out, "Output file write error\n") << c.What;
        EXPECT_EQ(o.Result.ExitCode, 1) << c.What;
        EXPECT_EQ(DescribeChanges(before, TakeSnapshot(Result)), "") << c.What;
        EXPECT_EQ(DescribeChanges(outside, TakeSnapshot(Outside)), "") << c.What;
        EXPECT_EQ(o.Sanitizer, "") << c.What;
    }
}

TEST_F(SmallDisk, TextThatFitsIsConverted) {
    WriteFileBytes(Seed + "/a.txt", SampleText(20000));
    Outcome o = Run(MIXCASE_PATH, {"a.txt"});
    EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Out;
    EXPECT_EQ(ListDirectory(Result), std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(ReadFileBytes(Result + "/a.txt") == Converted(SampleText(20000), 'M'));
}

// A file already as the mode makes it needs no room: on a full disk it is
// left as it is, in a single run as in the batch, with its inode.
TEST_F(SmallDisk, AnUnchangedFileNeedsNoRoom) {
    WriteFileBytes(Seed + "/same.txt", "ALREADY UPPER CASE\n");
    Outcome o = Run("sh", {"-c",
                           "dd if=/dev/zero of=filler bs=4k 2>/dev/null; before=$(stat -c %i same.txt)\n"
                           "\"$0\" u same.txt || exit 10\n"
                           "\"$0\" -i u same.txt || exit 11\n"
                           "[ \"$(stat -c %i same.txt)\" = \"$before\" ] || exit 12\n"
                           "rm filler",
                           CASECONV_PATH});
    EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Out << o.Result.Err;
    EXPECT_EQ(o.Result.Err, "");
    EXPECT_EQ(ListDirectory(Result), std::vector<std::string>{"same.txt"});
}

// Where each file's new text fits beside the old texts alone, the batch
// converts every file, as single runs one after another would: the texts it
// keeps in flight must not fill the disk they need.
TEST_F(SmallDisk, TheBatchConvertsEveryFileThatFitsAlone) {
    Size = "600k";
    std::vector<std::string> args = {"-i", "u"};
    for (int i = 0; i < 6; ++i) {
        std::string name = Numbered("f", i, "");
        WriteFileBytes(Seed + "/" + name, SampleText(80 * 1024));
        args.push_back(name);
    }
    Outcome o = Run(CASECONV_PATH, args);
    EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Err;
    EXPECT_EQ(o.Result.Err, "");
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(ReadFileBytes(Result + "/" + Numbered("f", i, "")) == Converted(SampleText(80 * 1024), 'U')) << i;
    EXPECT_EQ(ListDirectory(Result).size(), 6u) << "no scratch file left";
}

// With few descriptors to spare (ulimit -n 16), the batch still converts
// every file: it keeps no more new texts open than the limit allows; with
// only the soft limit low it raises that first, toward the hard one.
TEST(DescriptorLimit, TheBatchConvertsEveryFile) {
    for (const char* limit : {"ulimit -n 16", "ulimit -S -n 16"}) {
        TempDir dir;
        std::vector<std::string> args = {"-i", "u"};
        for (int i = 0; i < 40; ++i) {
            std::string name = Numbered("f", i, ".txt");
            WriteFileBytes(dir / name, Numbered("small text ", i, "\n"));
            args.push_back(name);
        }
        FaultRun run;
        run.Args = args;
        run.Directory = dir.Path();
        run.Prefix = {"sh", "-c", std::string(limit) + " && exec \"$@\"", "sh"};
        Outcome o = RunFault(run);
        EXPECT_EQ(o.Result.ExitCode, 0) << limit << ": " << o.Result.Err;
        EXPECT_EQ(o.Result.Err, "") << limit;
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(ReadFileBytes(dir / Numbered("f", i, ".txt")), Numbered("SMALL TEXT ", i, "\n")) << limit << " " << i;
        EXPECT_EQ(ListDirectory(dir.Path()).size(), 40u) << limit << ": no scratch file left";
    }
}

// A file-size limit (ulimit -f) below the new text's size: the kernel
// cuts the write short, then raises SIGXFSZ and fails the next. Whether
// the signal is left to the program or inherited as ignored, the run
// says the write failed.
TEST(FileSizeLimit, WriteBeyondTheLimitLeavesTheOldFile) {
    struct {
        const char* What;
        const char* Shell;
    } limits[] = {
        {"SIGXFSZ caught", "ulimit -f 50 && exec \"$@\""},
        {"SIGXFSZ ignored", "ulimit -f 50 && trap '' XFSZ && exec \"$@\""},
    };
    for (auto& limit : limits) {
        for (const char* name : {"InPlace", "NewCopy", "ThirdParameter"}) {
            const Scenario& s = ScenarioNamed(name);
            TempDir dir;
            Plant(s, dir.Path());
            if (std::string(name) == "ThirdParameter") WriteFileBytes(dir / "a.txt", SampleText(70000));
            Snapshot before = TakeSnapshot(dir.Path());
            FaultRun run = RunOf(s, dir.Path());
            run.Prefix = {"sh", "-c", limit.Shell, "sh"};
            Outcome o = RunFault(run);
            std::string context = std::string(limit.What) + ", " + name;
            EXPECT_EQ(o.Result.Out, "Output file write error\n") << context;
            EXPECT_EQ(o.Result.ExitCode, 1) << context;
            EXPECT_EQ(o.Result.Signal, 0) << context;
            EXPECT_EQ(DescribeChanges(before, TakeSnapshot(dir.Path())), "") << context;
            EXPECT_EQ(o.Sanitizer, "") << context;
        }
    }
}

}  // namespace

namespace {

// Standard output that takes nothing (/dev/full): the file is converted,
// but the run cannot say so, and its status must not claim that all went
// well: status 1, and the write error on standard error.
TEST(UnwritableOutput, EndsWithStatusOneAndAWriteErrorLine) {
    struct {
        const char* What;
        const char* Shell;
        std::vector<std::string> Args;
        int Status;
        bool Converts;
        std::string Before;  // the lines before the write error's
    } cases[] = {
        {"/dev/full", "exec \"$@\" > /dev/full", {"u", "a.txt"}, 1, true, ""},       // disk full
        {"/dev/full, a failure line", "exec \"$@\" > /dev/full", {"x", "a.txt"}, 1, false,
         "caseconv: x: not a mode: U, D or M\n"},
    };
    for (auto& c : cases) {
        TempDir dir;
        WriteFileBytes(dir / "a.txt", "some text\n");
        FaultRun run;
        run.Args = c.Args;
        run.Directory = dir.Path();
        run.Prefix = {"sh", "-c", c.Shell, "sh"};
        Outcome o = RunFault(run);
        EXPECT_EQ(o.Result.ExitCode, c.Status) << c.What;
        EXPECT_EQ(o.Result.Err, c.Before + "caseconv: write error: No space left on device\n") << c.What;
        EXPECT_EQ(ReadFileBytes(dir / "a.txt"), c.Converts ? "SOME TEXT\n" : "some text\n") << c.What;
        EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"a.txt"}) << c.What;
        EXPECT_EQ(o.Sanitizer, "") << c.What;
    }
}

}  // namespace
