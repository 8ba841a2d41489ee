// The replacement of an existing file: what is already at a scratch-like
// name is never opened, followed or removed, nor a reason to refuse; two runs in one directory
// never mix their texts; an output on another file system is replaced
// there, not across.
#include "faults/FaultHarness.h"
#include "support/Requirements.h"
#include "support/SharedTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A world-writable sticky directory such as /tmp, where another user has
// put something at the scratch name before the run.
struct StickyDirectory : ::testing::Test {
    SharedTempDir Dir;
    std::string Shared = Dir / "shared";
    std::string Victim = Dir / "victim.txt";

    void SetUp() override {
        SKIP_UNLESS(!IsRoot() || HaveTool("setpriv"), "setpriv is not installed");
        SKIP_UNLESS_REACHABLE(Dir);
        chmod(Dir.Path().c_str(), 0755);
        mkdir(Shared.c_str(), 0755);
        chmod(Shared.c_str(), 01777);
        WriteFileBytes(Victim, "a file the planted link points at\n");
        WriteFileBytes(Shared + "/a.txt", SampleText(5000));
    }

    // Plants as the other user, so the entry is not the converting user's.
    void PlantAs(const std::vector<std::string>& argv) {
        ProgramOptions options;
        options.Prefix = UnprivilegedPrefix();
        ProgramResult r = RunProgramProcess(argv[0], {argv.begin() + 1, argv.end()}, options);
        ASSERT_EQ(r.ExitCode, 0) << argv[0] << ": " << r.Err;
    }

    Outcome Convert(const std::vector<std::string>& args) {
        FaultRun run;
        run.Args = args;
        run.Directory = Shared;
        run.Prefix = {"timeout", "20"};  // a FIFO opened by mistake would block
        return RunFault(run);
    }
};

TEST_F(StickyDirectory, PlantedEntryAtTheScratchNameIsLeftAlone) {
    std::string scratch = Shared + "/" + Scratch;
    struct {
        const char* What;
        std::vector<std::string> Plant;
    } plants[] = {
        {"symlink to a file", {"ln", "-s", Victim, scratch}},
        {"dangling symlink", {"ln", "-s", Dir / "made-by-the-run", scratch}},
        {"regular file", {"sh", "-c", "printf planted > \"$1\"", "sh", scratch}},
        {"FIFO", {"mkfifo", scratch}},
    };
    for (auto& p : plants) {
        unlink(scratch.c_str());
        ASSERT_NO_FATAL_FAILURE(PlantAs(p.Plant)) << p.What;
        Snapshot before = TakeSnapshot(Dir.Path());
        // The run makes a scratch name of its own beside the planted one and
        // converts the file; only the file changes.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"u", "a.txt"}, std::vector<std::string>{"m", "a.txt", "a.txt"},
              std::vector<std::string>{"-i", "d", "a.txt"}}) {
            Outcome o = Convert(args);
            EXPECT_EQ(o.Result.ExitCode, 0) << p.What << ": " << o.Result.Out << o.Result.Err;
            Snapshot expected = before;
            expected["shared/a.txt"].Bytes = Converted(SampleText(5000), args[0] == "-i" ? 'D' : args[0] == "u" ? 'U' : 'M');
            EXPECT_EQ(DescribeChanges(expected, TakeSnapshot(Dir.Path())), "") << p.What << ", " << args[0];
            EXPECT_EQ(o.Sanitizer, "") << p.What;
        }
        WriteFileBytes(Shared + "/a.txt", SampleText(5000));
    }
}

// A link another user planted at the output's name, in a shared sticky
// directory, is not followed (the host's own rule): neither to a new file
// nor to a file of the converting user's own, which stays as it was.
struct PlantedOutputLink {
    const char* Name;
    const char* Target;  // in the fixture's directory
    bool OnlyAsRoot;     // the link must be another user's, not the suite's
};
void PrintTo(const PlantedOutputLink& link, std::ostream* out) { *out << link.Name; }

struct PlantedLinkAtTheOutput : StickyDirectory, ::testing::WithParamInterface<PlantedOutputLink> {};

TEST_P(PlantedLinkAtTheOutput, IsNotFollowed) {
    if (GetParam().OnlyAsRoot) SKIP_UNLESS(IsRoot(), "a link of another user can only be planted as root");
    ASSERT_NO_FATAL_FAILURE(PlantAs({"ln", "-s", Dir / GetParam().Target, Shared + "/out.txt"}));
    Snapshot before = TakeSnapshot(Dir.Path());
    Outcome o = Convert({"u", "a.txt", "out.txt"});
    EXPECT_EQ(o.Result.Out, "Output file open error\n");
    EXPECT_EQ(o.Result.ExitCode, 1);
    EXPECT_EQ(DescribeChanges(before, TakeSnapshot(Dir.Path())), "");
}

INSTANTIATE_TEST_SUITE_P(StickyDirectory, PlantedLinkAtTheOutput,
                         ::testing::Values(PlantedOutputLink{"ToANewFile", "made-by-the-run", false},
                                           PlantedOutputLink{"ToAFileOfTheUsersOwn", "victim.txt", true}),
                         [](const ::testing::TestParamInfo<PlantedOutputLink>& link) { return link.param.Name; });

// Two runs at once in one directory: each either converts its file whole
// or finds the scratch name taken (or, on the same file, the file replaced
// by the other meanwhile) and leaves the file as it was.
TEST(TwoRunsAtOnce, NeverMixTheirTexts) {
    TempDir dir;
    const std::string text = SampleText(400000);
    int converted = 0, refused = 0;
    for (int round = 0; round < 6; ++round) {
        bool sameFile = round % 2 == 1;
        WriteFileBytes(dir / "a.txt", text);
        WriteFileBytes(dir / "b.txt", text);
        TempDir logsA, logsB;
        FaultRun a, b;
        a.Args = {"u", "a.txt"};
        b.Args = {"d", sameFile ? "a.txt" : "b.txt"};
        a.Directory = b.Directory = dir.Path();
        Started runA = StartInBackground(a, logsA.Path());
        Started runB = StartInBackground(b, logsB.Path());
        ProgramResult ra = WaitForEnd(runA), rb = WaitForEnd(runB);
        std::string gotA = ReadFileBytes(dir / "a.txt"), gotB = ReadFileBytes(dir / "b.txt");
        for (const ProgramResult* r : {&ra, &rb}) {
            if (r->ExitCode == 0) {
                ++converted;
            } else {
                ++refused;
                // The scratch name taken by the other, or (the same file)
                // the file replaced by the other before this one's rename.
                EXPECT_TRUE(r->Out == "Output file open error\n" ||
                            (sameFile && r->Out == "Output file write error\n"))
                    << "round " << round << ": " << r->Out;
                EXPECT_EQ(r->ExitCode, 1) << "round " << round;
            }
        }
        EXPECT_TRUE(ra.ExitCode == 0 || rb.ExitCode == 0) << "round " << round << ": one of them gets through";
        if (sameFile) {
            EXPECT_TRUE(gotA == Converted(text, 'U') || gotA == Converted(text, 'D') || gotA == text)
                << "round " << round << ": a.txt is one run's whole text";
            if (ra.ExitCode == 0 && rb.ExitCode != 0) {
                EXPECT_TRUE(gotA == Converted(text, 'U'));
            }
            if (rb.ExitCode == 0 && ra.ExitCode != 0) {
                EXPECT_TRUE(gotA == Converted(text, 'D'));
            }
        } else {
            EXPECT_TRUE(gotA == (ra.ExitCode == 0 ? Converted(text, 'U') : text)) << "round " << round;
            EXPECT_TRUE(gotB == (rb.ExitCode == 0 ? Converted(text, 'D') : text)) << "round " << round;
        }
        EXPECT_EQ(ListDirectory(dir.Path()), (std::vector<std::string>{"a.txt", "b.txt"})) << "round " << round;
    }
    EXPECT_GT(converted, 0);
    (void)refused;  // how often they meet depends on the machine
}

// The output named by the third parameter on another file system than the
// start-up directory and the source, or reached there through a link: its
// scratch file lies beside it.
TEST(OtherFileSystem, OutputIsReplacedWhereItLies) {
    struct stat shm, tmp;
    TempDir work;
    SKIP_UNLESS(stat("/dev/shm", &shm) == 0 && stat(work.Path().c_str(), &tmp) == 0 && shm.st_dev != tmp.st_dev,
                "/dev/shm is not another file system here");
    TempDir otherDir("/dev/shm");  // removed at the end, failed or not
    std::string other = otherDir.Path();
    const std::string text = SampleText(50000);
    struct {
        const char* What;
        std::string Source;
        std::string Output;
        bool Exists;
        std::string Link;  // the output named through a link here; a rename across would fail
    } cases[] = {
        {"new output there", work / "a.txt", other + "/new.txt", false, ""},
        {"existing output there", work / "a.txt", other + "/old.txt", true, ""},
        {"source there, output here", other + "/src.txt", work / "here.txt", true, ""},
        {"a link here to a file there", work / "a.txt", other + "/linked.txt", true, work / "link.txt"},
    };
    WriteFileBytes(work / "a.txt", text);
    WriteFileBytes(other + "/src.txt", text);
    for (auto& c : cases) {
        if (c.Exists) {
            WriteFileBytes(c.Output, "old");
            chmod(c.Output.c_str(), 0620);
        }
        if (!c.Link.empty()) {
            ASSERT_EQ(symlink(c.Output.c_str(), c.Link.c_str()), 0);
        }
        FaultRun run;
        run.Args = {"m", c.Source, c.Link.empty() ? c.Output : c.Link};
        run.Directory = work.Path();
        Outcome o = RunFault(run);
        EXPECT_EQ(o.Result.ExitCode, 0) << c.What << ": " << o.Result.Out;
        EXPECT_TRUE(ReadFileBytes(c.Output) == Converted(text, 'M')) << c.What;
        EXPECT_TRUE(ReadFileBytes(c.Source) == text) << c.What;
        struct stat st;
        ASSERT_EQ(stat(c.Output.c_str(), &st), 0);
        if (c.Exists) {
            EXPECT_EQ(st.st_mode & 07777, 0620u) << c.What;
        }
        if (!c.Link.empty()) {
            EXPECT_EQ(fs::read_symlink(c.Link).string(), c.Output) << c.What;
        }
        EXPECT_EQ(ScratchEntries(other), std::vector<std::string>{}) << c.What;
        EXPECT_EQ(ScratchEntries(work.Path()), std::vector<std::string>{}) << c.What;
        EXPECT_EQ(o.Sanitizer, "") << c.What;
    }
}

}  // namespace
