// The batch form, `caseconv -i MODE FILE...` and `mixcase -i FILE...`, end
// to end: each file converted in place exactly as a single run from inside
// its directory would convert it, and the files it does not convert named
// on standard error and left as they were.
#include "run/InPlaceBatch.h"
#include "transforms/ConvBuffer.h"
#include "support/SampleTexts.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A sparse file whose data lies in whole 64 KiB blocks of text, so that no
// file system's idea of a data block holds a zero byte: holes at the start,
// between and at the end.
constexpr long long SparseSize = 4 * MiB;
const long long SparseData[] = {1 * MiB, 3 * MiB - 128 * KiB};

void MakeSparse(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, SparseSize), 0);
    std::string block = SampleText(64 * KiB);
    for (long long at : SparseData)
        ASSERT_EQ(pwrite(fd, block.data(), block.size(), at), static_cast<ssize_t>(block.size()));
    ASSERT_EQ(fsync(fd), 0);
    close(fd);
}

// One batch over every kind of FILE, as the user of no privilege (so that
// an unreadable file and a read-only directory hold).
TEST_F(InPlaceBatch, EachKindOfFileIsConvertedOrNamedAndLeftAsItWas) {
    SKIP_UNLESS(!IsRoot() || HaveTool("setpriv"), "setpriv is not installed");
    enum Ends { Converts, Refused, Binary };
    struct Entry {
        std::string Parameter;  // as the batch names it
        Ends End;
        std::string Holds;      // the file converted, relative to the work directory
        std::string Bytes;      // its text before
        bool Sparse = false;
        std::string Reason;     // the start of the program's own reason; empty: any
    };
    std::string nul = SampleText(100 * KiB);
    std::string nulStart = nul, nulMiddle = nul, nulEnd = nul;
    nulStart[0] = '\0';
    nulMiddle[50 * KiB] = '\0';
    nulEnd.back() = '\0';
    const std::vector<Entry> entries = {
        {"here.txt", Converts, "here.txt", SampleText(5000), false, ""},
        {"missing.txt", Refused, "", "", false, ""},
        {"other/there.txt", Converts, "other/there.txt", SampleText(70000), false, ""},
        {"link.txt", Converts, "other/target.txt", SampleText(3000), false, ""},
        {"dangling.txt", Refused, "", "", false, ""},
        {"dir", Refused, "", "", false, ""},
        {"fifo", Refused, "", "", false, ""},
        {"unreadable.txt", Refused, "", "", false, ""},
        {"ro/inro.txt", Refused, "", "", false, ""},
        {"busy/b.txt", Converts, "busy/b.txt", SampleText(100), false, ""},  // beside a planted scratch-like name
        {"empty.txt", Converts, "empty.txt", "", false, ""},
        {"sparse.bin", Binary, "", "", true, ""},  // its holes read as NUL bytes
        {"nul-start.txt", Binary, "", "", false, ""},
        {"nul-middle.txt", Binary, "", "", false, ""},
        {"nul-end.txt", Binary, "", "", false, ""},
        {"other/../here.txt", Converts, "", "", false, ""},  // here.txt again, converted once more: the same
    };
    for (const char* d : {"other", "dir", "ro", "busy"}) ASSERT_EQ(mkdir(At(d).c_str(), 0755), 0);
    for (const Entry& e : entries)
        if (e.End == Converts && !e.Sparse && !e.Bytes.empty()) WriteFileBytes(At(e.Holds), e.Bytes);
    WriteFileBytes(At("empty.txt"), "");
    MakeSparse(At("sparse.bin"));
    ASSERT_EQ(symlink("other/target.txt", At("link.txt").c_str()), 0);
    ASSERT_EQ(symlink("nowhere.txt", At("dangling.txt").c_str()), 0);
    WriteFileBytes(At("dir/inside.txt"), SampleText(100));
    ASSERT_EQ(mkfifo(At("fifo").c_str(), 0644), 0);
    WriteFileBytes(At("unreadable.txt"), SampleText(100));
    WriteFileBytes(At("ro/inro.txt"), SampleText(100));
    WriteFileBytes(At(std::string("busy/") + Scratch), "someone else's");
    WriteFileBytes(At("nul-start.txt"), nulStart);
    WriteFileBytes(At("nul-middle.txt"), nulMiddle);
    WriteFileBytes(At("nul-end.txt"), nulEnd);
    ASSERT_TRUE(GiveToUnprivileged(Work));
    chmod(At("unreadable.txt").c_str(), 0200);
    chmod(At("ro").c_str(), 0555);

    // The converted files hold what single runs of their texts leave.
    Snapshot expected = TakeSnapshot(Work);
    for (const Entry& e : entries) {
        if (e.End != Converts || e.Holds.empty()) continue;
        SingleResult single = SingleRun(CASECONV_PATH, {"u"}, [&](const std::string& path) { WriteFileBytes(path, e.Bytes); });
        expected[e.Holds].Bytes = single.Bytes;
    }

    std::vector<std::string> args = {"u"};
    for (const Entry& e : entries) args.push_back(e.Parameter);
    args.insert(args.begin(), "-i");
    FaultRun run;
    run.Args = args;
    run.Directory = Work;
    run.Prefix = UnprivilegedPrefix();
    Outcome o = RunFault(run);

    EXPECT_EQ(o.Result.ExitCode, 1) << o.Result.Err;
    EXPECT_EQ(o.Result.Out, "") << "nothing on standard output";
    EXPECT_EQ(DescribeChanges(expected, TakeSnapshot(Work)), "") << "only the files converted changed";
    EXPECT_LT(Allocated(At("sparse.bin")), SparseSize) << "left as it is, holes and all";
    struct stat st;
    ASSERT_EQ(lstat(At("link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link kept";

    // One line for each file not converted, in the order of the files.
    std::vector<std::string> lines = Lines(o.Result.Err);
    size_t next = 0;
    for (const Entry& e : entries) {
        if (e.End == Converts) continue;
        SCOPED_TRACE(e.Parameter);
        ASSERT_LT(next, lines.size()) << o.Result.Err;
        const std::string& line = lines[next++];
        std::string head = "caseconv: " + e.Parameter + ": ";
        EXPECT_EQ(line.substr(0, head.size()), head) << line;
        std::string reason = line.substr(std::min(head.size(), line.size()));
        if (e.End == Binary) {
            EXPECT_EQ(reason, "binary, left as it is");
        } else if (!e.Reason.empty()) {
            EXPECT_EQ(reason.substr(0, e.Reason.size()), e.Reason);
        } else {
            EXPECT_FALSE(reason.empty()) << "a reason follows";
        }
    }
    EXPECT_EQ(next, lines.size()) << o.Result.Err;
    EXPECT_EQ(o.Result.Err.find('\x1b'), std::string::npos);
    EXPECT_EQ(o.Sanitizer, "");
}

// The same bytes, 4 KiB of text and then 1 MiB of zeros, are binary in
// the batch whether the zeros are written out or a hole; a single run
// still converts the sparse one.
TEST_F(InPlaceBatch, AFileWithHolesIsBinaryAsItsZerosWrittenOutAre) {
    const std::string text = SampleText(4 * KiB);
    WriteFileBytes(At("zeros.txt"), text + std::string(1 * MiB, '\0'));
    WriteFileBytes(At("hole.txt"), text);
    ASSERT_EQ(truncate(At("hole.txt").c_str(), static_cast<off_t>(4 * KiB + 1 * MiB)), 0);
    Snapshot before = TakeSnapshot(Work);
    Outcome o = Batch({"-i", "u", "hole.txt", "zeros.txt"});
    EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Err;
    EXPECT_EQ(o.Result.Err, "caseconv: hole.txt: binary, left as it is\ncaseconv: zeros.txt: binary, left as it is\n");
    EXPECT_EQ(DescribeChanges(before, TakeSnapshot(Work)), "");
    EXPECT_EQ(o.Sanitizer, "");
    o = Batch({"u", "hole.txt"});
    EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Err;
    EXPECT_EQ(ReadFileBytes(At("hole.txt")), Converted(text, 'U') + std::string(1 * MiB, '\0'));
}

// Every parameter after "--" is a file name as it stands, another "--"
// too; only "-" alone names none, and the batch goes on after its line.
TEST_F(InPlaceBatch, NamesThatStartWithADashAreFiles) {
    const std::vector<std::string> names = {"-", "-x.txt", "--", "-i", "--in-place", "--help", "a.txt"};
    for (const std::string& n : names) WriteFileBytes(At(n), Sample);
    Outcome o = Batch({"-i", "d", "--", "-x.txt", "--", "-", "-i", "./-", "--in-place", "--help", "a.txt"});
    EXPECT_EQ(o.Result.ExitCode, 1);
    EXPECT_EQ(o.Result.Err,
              "caseconv: -: the filter converts nothing in place; name a file, or ./- for a file named -\n");
    EXPECT_EQ(o.Result.Out, "");
    for (const std::string& n : names) EXPECT_EQ(ReadFileBytes(At(n)), SampleDown) << n;
    EXPECT_EQ(ListDirectory(Work).size(), names.size()) << "no scratch file left";
}

TEST_F(InPlaceBatch, NoFileIsTheUsageAndABadModeIsRefusedAsToday) {
    WriteFileBytes(At("a.txt"), Sample);
    struct {
        const char* Program;
        std::vector<std::string> Args;
        std::string Out;  // exactly, when not empty
        std::string Err;  // exactly, when not empty
    } cases[] = {
        {CASECONV_PATH, {"-i"}, "", "Usage: caseconv -i MODE FILE...\n"},
        {CASECONV_PATH, {"--in-place", "u"}, "", "Usage: caseconv -i MODE FILE...\n"},
        {MIXCASE_PATH, {"-i"}, "", "Usage: mixcase -i FILE...\n"},
        {MIXCASE_PATH, {"--in-place"}, "", "Usage: mixcase -i FILE...\n"},
        {CASECONV_PATH, {"-i", "x", "a.txt"}, "INVALID PARAMETER x\n", "caseconv: x: not a mode: U, D or M\n"},
        {CASECONV_PATH, {"-8", "-i", "x", "a.txt"}, "INVALID PARAMETER x\n", "caseconv: x: not a mode: U, D or M\n"},
        {CASECONV_PATH, {"-i", "--", "a.txt"}, "", "Usage: caseconv -i MODE FILE...\n"},  // a.txt is the mode
        {CASECONV_PATH, {"-i", "--", "--", "a.txt"}, "INVALID PARAMETER --\n", "caseconv: --: not a mode: U, D or M\n"},
        {CASECONV_PATH, {"--in-place", "", "a.txt"}, "INVALID PARAMETER \n", "caseconv: '': not a mode: U, D or M\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Args[0] + (c.Args.size() > 1 ? " " + c.Args[1] : ""));
        Outcome o = Batch(c.Args, c.Program);
        EXPECT_EQ(o.Result.ExitCode, 1);
        if (!c.Out.empty()) {
            EXPECT_EQ(o.Result.Out, c.Out);
        }
        if (!c.Err.empty()) {
            EXPECT_EQ(o.Result.Err, c.Err);
        }
        EXPECT_EQ(o.Result.Out.find("QOZ"), std::string::npos) << "no banner";
        EXPECT_EQ(ReadFileBytes(At("a.txt")), Sample);
        EXPECT_EQ(ListDirectory(Work), std::vector<std::string>{"a.txt"});
        EXPECT_EQ(o.Sanitizer, "");
    }
}

// Each file is a run of its own: Mixedcase starts outside a word in each;
// a file named twice is converted twice; the mode is read as today.
TEST_F(InPlaceBatch, EachFileIsConvertedAsByASingleRun) {
    WriteFileBytes(At("a.txt"), "abc hel");
    WriteFileBytes(At("b.txt"), "lo wORLD");
    Outcome o = Batch({"--in-place", "a.txt", "b.txt"}, MIXCASE_PATH);
    EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Err;
    EXPECT_EQ(o.Result.Err, "");
    EXPECT_EQ(o.Result.Out, "");
    EXPECT_EQ(ReadFileBytes(At("a.txt")), "Abc Hel");
    EXPECT_EQ(ReadFileBytes(At("b.txt")), "Lo World");

    for (std::string mode : {"U", "upper", "d", "Mixed"}) {
        WriteFileBytes(At("a.txt"), Sample);
        o = Batch({"-i", mode, "a.txt", "a.txt", "./a.txt"});
        EXPECT_EQ(o.Result.ExitCode, 0) << mode << ": " << o.Result.Err;
        EXPECT_EQ(o.Result.Err, "") << mode;
        EXPECT_EQ(ReadFileBytes(At("a.txt")), Converted(Sample, static_cast<char>(toupper(mode[0])))) << mode;
        EXPECT_EQ(ListDirectory(Work), (std::vector<std::string>{"a.txt", "b.txt"})) << mode << ": no scratch file left";
    }
}

TEST_F(InPlaceBatch, TenThousandFilesInOneBatch) {
    constexpr int Count = 10000;
    std::vector<std::string> args = {"-i", "u"};
    for (int i = 0; i < Count; ++i) {
        char name[32];
        snprintf(name, sizeof name, "f%05d.txt", i);
        WriteFileBytes(At(name), "file " + std::string(name) + "\n");
        args.push_back(name);
    }
    Outcome o = Batch(args);
    EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Err.substr(0, 2000);
    EXPECT_EQ(o.Result.Err.substr(0, 2000), "");
    EXPECT_EQ(o.Result.Out, "");
    std::vector<std::string> left = ListDirectory(Work);
    ASSERT_EQ(left.size(), static_cast<size_t>(Count)) << "no scratch file left";
    int wrong = 0;
    for (const std::string& name : left)
        if (ReadFileBytes(At(name)) != Converted("file " + name + "\n", 'U')) ++wrong;
    EXPECT_EQ(wrong, 0);
}

// A file reached twice in one batch (a hard link, a symbolic link, another
// spelling of its name) is converted as two single runs one after the other
// would convert it: both succeed.
TEST_F(InPlaceBatch, AFileReachedTwiceIsConvertedAsTwoSingleRunsWould) {
    WriteFileBytes(At("a.txt"), Sample);
    ASSERT_EQ(link(At("a.txt").c_str(), At("h.txt").c_str()), 0);
    ASSERT_EQ(symlink("a.txt", At("s.txt").c_str()), 0);
    Outcome o = Batch({"-i", "m", "a.txt", "h.txt", "s.txt", "./a.txt"});
    EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Err;
    EXPECT_EQ(o.Result.Err, "");
    EXPECT_EQ(ReadFileBytes(At("a.txt")), Converted(Sample, 'M'));
    EXPECT_EQ(ReadFileBytes(At("h.txt")), Converted(Sample, 'M'));
    struct stat st;
    ASSERT_EQ(lstat(At("s.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(ListDirectory(Work), (std::vector<std::string>{"a.txt", "h.txt", "s.txt"}));
}

// A file whose converted text is its own is left untouched: no new file,
// the same inode, times and links; a file that changes only after its
// first chunks is converted whole, those chunks copied in as they were.
TEST_F(InPlaceBatch, AFileThatConvertsToItselfIsLeftUntouched) {
    const std::string upper = Converted(SampleText(100000), 'U');
    const std::string lateChange = upper + "the end in lower case\n";  // four chunks, the last changes
    WriteFileBytes(At("same.txt"), Converted(Sample, 'U'));
    ASSERT_EQ(link(At("same.txt").c_str(), At("link.txt").c_str()), 0);
    WriteFileBytes(At("large.txt"), upper);
    WriteFileBytes(At("late.txt"), lateChange);
    WriteFileBytes(At("empty.txt"), "");
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    struct stat before[3];
    const char* untouched[] = {"same.txt", "large.txt", "empty.txt"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(utimensat(AT_FDCWD, At(untouched[i]).c_str(), old, 0), 0);
        ASSERT_EQ(stat(At(untouched[i]).c_str(), &before[i]), 0);
    }
    Outcome o = Batch({"-i", "u", "same.txt", "large.txt", "late.txt", "empty.txt"});
    EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Err;
    EXPECT_EQ(o.Result.Err, "");
    for (int i = 0; i < 3; ++i) {
        struct stat after;
        ASSERT_EQ(stat(At(untouched[i]).c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before[i].st_ino) << untouched[i];
        EXPECT_EQ(after.st_mtim.tv_sec, before[i].st_mtim.tv_sec) << untouched[i];
        EXPECT_EQ(after.st_ctim.tv_sec, before[i].st_ctim.tv_sec) << untouched[i];
        EXPECT_EQ(after.st_ctim.tv_nsec, before[i].st_ctim.tv_nsec) << untouched[i];
    }
    struct stat same;
    ASSERT_EQ(stat(At("same.txt").c_str(), &same), 0);
    EXPECT_EQ(same.st_nlink, 2u) << "the hard link stays one file";
    EXPECT_TRUE(ReadFileBytes(At("late.txt")) == Converted(lateChange, 'U'));
    EXPECT_EQ(ListDirectory(Work), (std::vector<std::string>{"empty.txt", "large.txt", "late.txt", "link.txt", "same.txt"}));
}

// With --utf8 the same: a character cut by a chunk's end is compared whole,
// and a text whose first change comes after such a cut is converted whole.
TEST_F(InPlaceBatch, AUtf8FileThatConvertsToItselfIsLeftUntouched) {
    // "É" across the first chunk's end (32,767 bytes), then more upper case.
    std::string upper = std::string(32766, 'A') + "\xC3\x89" + "CRAN " + std::string(40000, 'B');
    std::string late = upper + "\xC3\xA9t\xC3\xA9\n";  // ends in lower case: "été"
    WriteFileBytes(At("upper.txt"), upper);
    WriteFileBytes(At("late.txt"), late);
    struct stat before;
    ASSERT_EQ(stat(At("upper.txt").c_str(), &before), 0);
    Outcome o = Batch({"-i", "-8", "u", "upper.txt", "late.txt"});
    EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Err;
    struct stat after;
    ASSERT_EQ(stat(At("upper.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "left untouched";
    EXPECT_TRUE(ReadFileBytes(At("upper.txt")) == upper);
    EXPECT_TRUE(ReadFileBytes(At("late.txt")) == upper + "\xC3\x89T\xC3\x89\n");
    EXPECT_EQ(ListDirectory(Work), (std::vector<std::string>{"late.txt", "upper.txt"}));
}

// In Mixedcase the one letter that changes may be one that continues a word
// from the chunk before: between two chunks of a block, at a block's short
// last chunk, at the next block's first. Each such file is converted whole;
// the same text without it is left as it is.
TEST_F(InPlaceBatch, AMixedcaseWordRunningOnPastAChunksEndIsSeenToChange) {
    std::string settled = SampleText(300000);
    const size_t edges[] = {ChunkSize, 4 * ChunkSize, 4 * ChunkSize + 4};
    for (size_t at : edges) settled.replace(at - 2, 4, " wor");
    settled = Converted(settled, 'M');
    WriteFileBytes(At("settled.txt"), settled);
    struct stat before;
    ASSERT_EQ(stat(At("settled.txt").c_str(), &before), 0);
    std::vector<std::string> args = {"-i", "m", "settled.txt"};
    for (size_t at : edges) {
        std::string late = settled;
        ASSERT_EQ(late.substr(at - 2, 4), " Wor");
        late[at] = 'O';
        std::string name = "edge-" + std::to_string(at) + ".txt";
        WriteFileBytes(At(name), late);
        args.push_back(name);
    }
    Outcome o = Batch(args);
    EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Err;
    struct stat after;
    ASSERT_EQ(stat(At("settled.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "left untouched";
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec) << "left untouched";
    for (size_t at : edges) EXPECT_TRUE(ReadFileBytes(At("edge-" + std::to_string(at) + ".txt")) == settled) << at;
}

}  // namespace
