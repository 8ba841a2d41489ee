// The batch form, `caseconv -i MODE FILE...` and `mixcase -i FILE...`, end
// to end: each file converted in place exactly as a single run from inside
// its directory would convert it, the files it does not convert named on
// standard error and left as they were, signals that leave the file under
// way as it was, and the progress meter for the whole batch.
#include "support/SampleTexts.h"
#include "faults/FaultHarness.h"
#include "support/ProgramRun.h"
#include "support/Requirements.h"
#include "support/TmuxTerminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr long long KiB = 1024;
constexpr long long MiB = 1024 * KiB;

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

long long Allocated(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_blocks) * 512 : -1;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// What a single run leaves: `program args... t` from inside a fresh
// directory, on a file made there as the batch's was.
struct SingleResult {
    std::string Bytes;
    long long Allocated = -1;
};

template <typename Make>
SingleResult SingleRun(const char* program, std::vector<std::string> args, Make make) {
    TempDir ref;
    make(ref / "t");
    args.push_back("t");
    FaultRun run;
    run.Program = program;
    run.Args = args;
    run.Directory = ref.Path();
    Outcome o = RunFault(run);
    EXPECT_EQ(o.Result.ExitCode, 0) << "the single run: " << o.Result.Out;
    return {ReadFileBytes(ref / "t"), Allocated(ref / "t")};
}

// Entries under the directory whose name starts with the scratch name:
// the batch's new texts in flight. The largest one's size.
long long LargestScratch(const std::string& directory) {
    long long largest = -1;
    for (const std::string& name : ListDirectory(directory)) {
        if (name.rfind(Scratch, 0) != 0) continue;
        struct stat st;
        if (lstat((directory + "/" + name).c_str(), &st) == 0) largest = std::max<long long>(largest, st.st_size);
    }
    return largest;
}

struct InPlaceBatch : ::testing::Test {
    TempDir Dir;
    std::string Work = RealPath(Dir.Path()) + "/w";  // physical, as strace names the files

    void SetUp() override {
        chmod(Dir.Path().c_str(), 0755);
        ASSERT_EQ(mkdir(Work.c_str(), 0755), 0);
    }
    std::string At(const std::string& name) const { return Work + "/" + name; }

    // The batch started in the background, strace slowing each read of one
    // file by delayUs microseconds; program is the batch's own process.
    Started StartSlowed(const std::vector<std::string>& args, const std::string& file, const std::string& delayUs,
                        const TempDir& traces, const LogDirectory& logs, pid_t& program) {
        FaultRun run;
        run.Args = args;
        run.Directory = Work;
        run.Prefix = StracePrefix(traces / "trace", {At(file)}, {"trace=read", "inject=read:delay_enter=" + delayUs});
        run.UnderStrace = true;
        Started started = StartInBackground(run, logs.Path());
        program = TraceeOf(started.Pid, CASECONV_PATH, 5000);
        return started;
    }

    Outcome Batch(const std::vector<std::string>& args, const char* program = CASECONV_PATH,
                  std::vector<std::string> prefix = {}) {
        FaultRun run;
        run.Program = program;
        run.Args = args;
        run.Directory = Work;
        run.UnderStrace = !prefix.empty() && prefix[0] == "strace";
        run.Prefix = std::move(prefix);
        return RunFault(run);
    }
};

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

// Small files are committed in groups of one directory each: files of two
// directories named in turn are each converted, every directory that took
// a new text is flushed, and no scratch file is left.
TEST_F(InPlaceBatch, FilesOfTwoDirectoriesAreEachCommittedAndTheirDirectoriesFlushed) {
    SKIP_UNLESS_STRACE();
    for (const char* d : {"a", "b"}) ASSERT_EQ(mkdir(At(d).c_str(), 0755), 0);
    const std::vector<std::string> names = {"a/1.txt", "a/2.txt", "b/1.txt", "a/3.txt", "b/2.txt", "b/3.txt"};
    for (const std::string& n : names) WriteFileBytes(At(n), n + " " + Sample);
    TempDir traces;
    std::vector<std::string> args = {"-i", "u"};
    args.insert(args.end(), names.begin(), names.end());
    Outcome o = Batch(args, CASECONV_PATH, StracePrefix(traces / "trace", {}, {"trace=fsync,fdatasync"}));
    EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Err;
    EXPECT_EQ(o.Result.Err, "");
    for (const std::string& n : names) EXPECT_EQ(ReadFileBytes(At(n)), Converted(n + " " + Sample, 'U')) << n;
    for (const char* d : {"a", "b"}) EXPECT_EQ(ListDirectory(At(d)).size(), 3u) << d << ": no scratch file left";
    std::string trace = ReadFileBytes(traces / "trace");
    for (const char* d : {"a", "b"}) {
        bool flushed = false;
        for (const std::string& line : Lines(trace))
            if (line.find("fsync(") != std::string::npos && line.find("<" + At(d) + ">") != std::string::npos) flushed = true;
        EXPECT_TRUE(flushed) << d << " flushed\n" << trace;
    }
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A member of a group whose flush or rename fails gets its line and stays
// as it was; the members before and after it are converted.
TEST_F(InPlaceBatch, AGroupMemberThatFailsLeavesTheOthersConverted) {
    SKIP_UNLESS_STRACE();
    // The group's flushes are made together where the kernel takes them so,
    // else one after another: refused together, the second's fails.
    const std::vector<std::string> faults[] = {{"inject=io_submit:error=EINVAL", "inject=fsync:error=EIO:when=2"},
                                               {"inject=renameat2:error=EIO:when=2"}};
    for (const std::vector<std::string>& fault : faults) {
        SCOPED_TRACE(fault.back());
        const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
        for (const std::string& n : names) WriteFileBytes(At(n), n + " " + Sample);
        TempDir traces;
        Outcome o = Batch({"-i", "u", "a.txt", "b.txt", "c.txt"}, CASECONV_PATH,
                          StracePrefix(traces / "trace", {}, Joined({"trace=io_submit,fsync,renameat2"}, fault)));
        EXPECT_EQ(o.Result.ExitCode, 1);
        EXPECT_EQ(o.Result.Err, "caseconv: b.txt: Input/output error\n");
        EXPECT_EQ(o.Result.Out, "");
        EXPECT_EQ(ReadFileBytes(At("a.txt")), Converted("a.txt " + Sample, 'U'));
        EXPECT_EQ(ReadFileBytes(At("b.txt")), "b.txt " + Sample) << "as it was";
        EXPECT_EQ(ReadFileBytes(At("c.txt")), Converted("c.txt " + Sample, 'U'));
        EXPECT_EQ(ListDirectory(Work), names) << "no scratch file left";
        EXPECT_EQ(o.Sanitizer, "");
    }
}

// A signal while the third file's reads are slowed: the files before it
// stay converted, it and those after it stay as they were, no scratch file
// is left, and the program ends by the signal.
TEST_F(InPlaceBatch, SignalLeavesTheFileUnderWayAsItWas) {
    SKIP_UNLESS_STRACE();
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int sig : signals) {
        SCOPED_TRACE(strsignal(sig));
        const std::vector<std::pair<std::string, std::string>> files = {
            {"f0.txt", SampleText(3000)}, {"f1.txt", SampleText(40000)},
            {"f2.txt", SampleText(1000000)}, {"f3.txt", SampleText(3000)}};
        for (auto& [name, text] : files) WriteFileBytes(At(name), text);
        Snapshot expected = TakeSnapshot(Work);
        for (const char* done : {"f0.txt", "f1.txt"}) expected[done].Bytes = Converted(expected[done].Bytes, 'U');

        TempDir traces;
        LogDirectory logs;
        pid_t program = -1;
        Started started =
            StartSlowed({"-i", "u", "f0.txt", "f1.txt", "f2.txt", "f3.txt"}, "f2.txt", "30000", traces, logs, program);
        ASSERT_GT(program, 0);
        // The third file's new text is under way.
        ASSERT_TRUE(WaitUntil([&] { return LargestScratch(Work) >= 2 * 32767; }, 20000));
        kill(program, sig);
        ProgramResult r = WaitForEnd(started);
        EXPECT_EQ(r.Signal, sig) << "status " << r.ExitCode << ", " << r.Err;
        EXPECT_EQ(DescribeChanges(expected, TakeSnapshot(Work)), "");
        EXPECT_EQ(TakeSanitizerLogs(logs.Path()), "");
        for (auto& [name, text] : files) unlink(At(name).c_str());
    }
}

// Several small files in flight, not yet under their names, when the
// signal comes: every scratch file goes and every file keeps its old text.
TEST_F(InPlaceBatch, SignalWithSeveralNewTextsInFlightLeavesNoScratchFile) {
    SKIP_UNLESS_STRACE();
    // One a user sends, and two whose default ends the program though no
    // one asks it to handle them.
    for (int signal : {SIGTERM, SIGUSR1, SIGALRM}) {
        SCOPED_TRACE(signal);
        std::vector<std::string> args = {"-i", "u"};
        for (int i = 0; i < 5; ++i) {
            std::string name = "f";
            name += std::to_string(i);
            name += ".txt";
            WriteFileBytes(At(name), SampleText(2000 + i));
            args.push_back(name);
        }
        Snapshot before = TakeSnapshot(Work);
        TempDir traces;
        LogDirectory logs;
        pid_t program = -1;
        // Held at the last file's first read: the four before it are in flight
        // (its own new text is made once its first chunk is converted).
        Started started = StartSlowed(args, "f4.txt", "30000000", traces, logs, program);
        ASSERT_GT(program, 0);
        auto inFlight = [&] { return ScratchEntries(Work).size(); };
        ASSERT_TRUE(WaitUntil([&] { return inFlight() == 4; }, 20000)) << "scratch files: " << inFlight();
        kill(program, signal);
        ProgramResult r = WaitForEnd(started);
        EXPECT_EQ(r.Signal, signal) << "status " << r.ExitCode << ", " << r.Err;
        EXPECT_EQ(DescribeChanges(before, TakeSnapshot(Work)), "");
        EXPECT_EQ(TakeSanitizerLogs(logs.Path()), "");
    }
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

// The scratch names are the run's own, in every form: one left by a killed
// run whose process number has come round again, a planted one, and the
// old fixed name are passed by, no reason to refuse a file, and stay as
// they were.
TEST_F(InPlaceBatch, ALeftoverOfItsOwnProcessNumberIsPassedBy) {
    for (const char* form : {"-i u a.txt b.txt", "u a.txt", "u b.txt a.txt"}) {
        SCOPED_TRACE(form);
        WriteFileBytes(At("a.txt"), Sample);
        WriteFileBytes(At("b.txt"), Sample);
        FaultRun run;
        run.Program = "/bin/bash";
        // The shell's own process id becomes the program's.
        run.Args = {"-c",
                    std::string("printf 'stale\\n' > \"!0!1!2!3.$$.0\"; ln -s a.txt \"!0!1!2!3.$$.1\"; "
                                "printf 'planted\\n' > '!0!1!2!3'; exec \"$0\" ") + form,
                    CASECONV_PATH};
        run.Directory = Work;
        Outcome o = RunFault(run);
        EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Err;
        EXPECT_EQ(o.Result.Err, "");
        EXPECT_EQ(ReadFileBytes(At("a.txt")), Converted(Sample, 'U'));
        std::vector<std::string> left = ScratchEntries(Work);
        ASSERT_EQ(left.size(), 3u);
        EXPECT_EQ(ReadFileBytes(At(left[0])), "planted\n") << left[0];
        EXPECT_EQ(ReadFileBytes(At(left[1])), "stale\n") << left[1];
        struct stat st;
        EXPECT_TRUE(lstat(At(left[2]).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << left[2];
        for (const std::string& name : left) unlink(At(name).c_str());
    }
}

// The directory's flush after the renames fails: the files have their new
// texts but not for good, and the run fails naming each.
TEST_F(InPlaceBatch, ADirectoryFlushThatFailsFailsTheRun) {
    SKIP_UNLESS_STRACE();
    for (const char* n : {"a.txt", "b.txt"}) WriteFileBytes(At(n), Sample);
    TempDir traces;
    Outcome o = Batch({"-i", "u", "a.txt", "b.txt"}, CASECONV_PATH,
                      StracePrefix(traces / "trace", {Work}, {"trace=fsync", "inject=fsync:error=EIO"}));
    EXPECT_EQ(o.Result.ExitCode, 1);
    EXPECT_EQ(o.Result.Err, "caseconv: a.txt: converted, but its directory could not be flushed: Input/output error\n"
                            "caseconv: b.txt: converted, but its directory could not be flushed: Input/output error\n");
    EXPECT_EQ(ListDirectory(Work), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(o.Sanitizer, "");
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

constexpr int MeterFiles = 10;
constexpr size_t MeterFileSize = 200000;  // 7 chunks each
constexpr const char* SlowRead = "inject=read:delay_enter=25000";  // about 1.7 s for the batch

// The meter for the batch on a row: the count of files done of all ten,
// and a file's name.
bool IsBatchMeter(const std::string& row) {
    static const std::regex Count("(^|[^0-9.])[0-9]+ ?(/|of) ?10([^0-9.]|$)");
    static const std::regex Name("f[0-9]\\.txt");
    return std::regex_search(row, Count) && std::regex_search(row, Name);
}

// The number of files done the meter shows, -1 when no meter is up.
int MeterCount(const std::string& screen) {
    static const std::regex Count("(^|[^0-9.])([0-9]+) ?(/|of) ?10([^0-9.]|$)");
    for (const std::string& row : ScreenRows(screen)) {
        std::smatch m;
        if (IsBatchMeter(row) && std::regex_search(row, m, Count)) return std::atoi(m[2].str().c_str());
    }
    return -1;
}

struct BatchMeter : InPlaceBatch {
    TempDir Logs;
    std::vector<std::string> Names;
    std::string Text = SampleText(MeterFileSize);

    void SetUp() override {
        InPlaceBatch::SetUp();
        SKIP_UNLESS_STRACE();
        chmod(Logs.Path().c_str(), 0777);
        for (int i = 0; i < MeterFiles; ++i) {
            // Appended in place: gcc 12's restrict check misreads "f" + a temporary.
            std::string name = "f";
            name += std::to_string(i);
            name += ".txt";
            Names.push_back(name);
            WriteFileBytes(At(Names.back()), Text);
        }
    }
    void TearDown() override { EXPECT_EQ(TakeSanitizerLogs(Logs.Path()), ""); }
    // strace in front of the program, the reads of the files slowed.
    std::vector<std::string> SlowTrace(const std::vector<std::string>& head) {
        std::vector<std::string> words = head;
        words.insert(words.end(), {"-qq", "-o", "/dev/null"});
        for (const std::string& n : Names) words.insert(words.end(), {"-P", At(n)});
        words.insert(words.end(), {"-e", "trace=read", "-e", SlowRead});
        return words;
    }
    std::vector<std::string> BatchArgs() const {
        std::vector<std::string> args = {"-i", "u"};
        args.insert(args.end(), Names.begin(), Names.end());
        return args;
    }
    void ExpectAllConverted() {
        for (const std::string& n : Names) EXPECT_TRUE(ReadFileBytes(At(n)) == Converted(Text, 'U')) << n;
        EXPECT_EQ(ListDirectory(Work).size(), Names.size()) << "no scratch file left";
    }
};

TEST_F(BatchMeter, OnATerminalTheMeterCountsTheFilesAndGoes) {
    SKIP_UNLESS_TMUX();
    SKIP_UNLESS(std::system("strace -DD -qq -o /dev/null true >/dev/null 2>&1") == 0,
                "strace cannot trace its grandparent here (ptrace restricted)");
    TmuxTerminal t;
    TmuxOptions options;
    options.WorkingDirectory = Work;
    options.Environment = SanitizerSettings(Logs.Path(), true);
    // strace as the program's grandchild (-DD), so that the process in the
    // pane is the program itself.
    std::vector<std::string> argv = SlowTrace({"strace", "-DD"});
    argv.push_back(CASECONV_PATH);
    for (const std::string& a : BatchArgs()) argv.push_back(a);
    ASSERT_TRUE(t.Start(argv, options));
    int first = -1;
    ASSERT_TRUE(t.WaitFor([&](const std::string& s) { return (first = MeterCount(s)) >= 0; }, 10000)) << t.Capture();
    EXPECT_TRUE(t.WaitFor([&](const std::string& s) { return MeterCount(s) > first; }, 10000))
        << "the count goes up\n" << t.Capture();
    EXPECT_EQ(t.ExitStatus(20000), 0) << t.Capture();
    std::string screen = t.Capture();
    for (const std::string& row : ScreenRows(screen)) EXPECT_FALSE(IsBatchMeter(row)) << "the meter is gone\n" << screen;
    EXPECT_EQ(screen.find("QOZ"), std::string::npos) << "no banner\n" << screen;
    ExpectAllConverted();
}

// The batch leaves the terminal as it found it, as `sed -i` does: what the
// screen showed before stays, a failure shows once, when it happens, and
// a line typed ahead is left for the shell. (The line is typed before the
// batch starts: typed during it, the terminal's own echo lands on the
// meter's line.)
TEST_F(BatchMeter, OnATerminalTheScreenStaysAndTypedTextIsTheShells) {
    SKIP_UNLESS_TMUX();
    SKIP_UNLESS(std::system("strace -DD -qq -o /dev/null true >/dev/null 2>&1") == 0,
                "strace cannot trace its grandparent here (ptrace restricted)");
    TmuxTerminal t;
    TmuxOptions options;
    options.WorkingDirectory = Work;
    options.Environment = SanitizerSettings(Logs.Path(), true);
    options.ReadLineAfterwards = true;
    const std::string before = "said before the batch";
    TempDir sync;
    const std::string go = sync / "go";
    std::vector<std::string> argv = {
        "sh", "-c", "echo '" + before + "'; while [ ! -e " + ShellQuote(go) + " ]; do sleep 0.05; done; exec \"$@\"",
        "sh"};
    for (const std::string& w : SlowTrace({"strace", "-DD"})) argv.push_back(w);
    argv.insert(argv.end(), {CASECONV_PATH, "-i", "u", "missing.txt"});
    argv.insert(argv.end(), Names.begin(), Names.end());
    ASSERT_TRUE(t.Start(argv, options));
    ASSERT_TRUE(t.WaitForText(before)) << t.Capture();
    t.SendLiteral("typed ahead");
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitForText("typed ahead")) << "the terminal's echo\n" << t.Capture();
    WriteFileBytes(go, "");

    const std::string line = "caseconv: missing.txt: No such file or directory";
    // Eleven files: the missing one and the ten slowed.
    static const std::regex Meter("[0-9]+/11 .*f[0-9]\\.txt");
    ASSERT_TRUE(t.WaitFor([&](const std::string& s) { return s.find(line) != std::string::npos && std::regex_search(s, Meter); },
                          10000))
        << "the line at once, the meter after it\n" << t.Capture();
    EXPECT_EQ(t.ExitStatus(20000), 1) << t.Capture();
    EXPECT_EQ(t.LineAfterwards(), "typed ahead");
    std::string screen = t.Capture();
    EXPECT_EQ(t.Row(1), before) << screen;
    EXPECT_EQ(Occurrences(screen, line), 1u) << screen;
    EXPECT_EQ(screen.find("QOZ"), std::string::npos) << "no banner\n" << screen;
    EXPECT_FALSE(std::regex_search(screen, Meter)) << "the meter is gone\n" << screen;
    EXPECT_EQ(t.SttyAfter(), t.SttyBefore());
    ExpectAllConverted();
}

TEST_F(BatchMeter, InAPipeNotOneByteOfIt) {
    FaultRun run;
    run.Prefix = SlowTrace({"strace", "-f"});
    run.Args = BatchArgs();
    run.Directory = Work;
    run.UnderStrace = true;
    Outcome o = RunFault(run);
    EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Err;
    EXPECT_EQ(o.Result.Out, "");
    EXPECT_EQ(o.Result.Err, "");
    EXPECT_EQ(o.Sanitizer, "");
    ExpectAllConverted();
}

}  // namespace
