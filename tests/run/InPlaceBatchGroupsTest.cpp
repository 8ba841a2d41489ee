// The batch's files grouped by directory: each group's new texts committed
// and its directory flushed, a member that fails left as it was among the
// others converted, long names that fill a group early, a failed directory
// flush, and a leftover scratch name.
#include "run/InPlaceBatch.h"
#include "support/SampleTexts.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

int Number(const std::string& text) { return std::atoi(text.c_str()); }

// Small files are committed in groups of one directory each: files of two
// directories named in turn are each converted, every directory that took
// a new text is flushed, and no scratch file is left. The flushes go to
// the kernel's ring, or where it has none to its asynchronous I/O, whose
// calls name each descriptor.
TEST_F(InPlaceBatch, FilesOfTwoDirectoriesAreEachCommittedAndTheirDirectoriesFlushed) {
    SKIP_UNLESS_STRACE();
    for (bool ring : {true, false}) {
        SCOPED_TRACE(ring ? "through the ring" : "the ring refused");
        const std::string top = ring ? "ring" : "refused";
        ASSERT_EQ(mkdir(At(top).c_str(), 0755), 0);
        for (const char* d : {"/a", "/b"}) ASSERT_EQ(mkdir(At(top + d).c_str(), 0755), 0);
        std::vector<std::string> names;
        for (const char* n : {"a/1.txt", "a/2.txt", "b/1.txt", "a/3.txt", "b/2.txt", "b/3.txt"})
            names.push_back(top + "/" + n);
        for (const std::string& n : names) WriteFileBytes(At(n), n + " " + Sample);
        TempDir traces;
        std::vector<std::string> args = {"-i", "u"};
        args.insert(args.end(), names.begin(), names.end());
        std::vector<std::string> expressions = {"trace=fsync,fdatasync,io_submit,io_uring_setup,io_uring_enter"};
        if (!ring) expressions.push_back("inject=io_uring_setup:error=ENOSYS");
        Outcome o = Batch(args, CASECONV_PATH, StracePrefix(traces / "trace", {}, expressions));
        EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Err;
        EXPECT_EQ(o.Result.Err, "");
        for (const std::string& n : names) EXPECT_EQ(ReadFileBytes(At(n)), Converted(n + " " + Sample, 'U')) << n;
        for (const char* d : {"/a", "/b"})
            EXPECT_EQ(ListDirectory(At(top + d)).size(), 3u) << d << ": no scratch file left";
        std::string trace = ReadFileBytes(traces / "trace");
        if (ring) {
            // The ring's calls name no descriptor, only how many flushes
            // they hand over: one for each file and each directory's turn.
            int flushes = 0;
            for (const std::string& line : Lines(trace)) {
                size_t call = line.find("io_uring_enter(");
                if (call != std::string::npos) flushes += Number(line.substr(line.find(", ", call) + 2));
                if (line.find("fsync(") != std::string::npos) ++flushes;
            }
            EXPECT_GE(flushes, static_cast<int>(names.size()) + 2) << trace;
            continue;
        }
        // Flushed on its own, or handed to the kernel with the next group's
        // flushes.
        for (const char* d : {"/a", "/b"}) {
            std::string shown;  // the directory as strace -y shows a descriptor of it
            shown += '<';
            shown += At(top + d);
            shown += '>';
            bool flushed = false;
            for (const std::string& line : Lines(trace)) {
                bool call = line.find("fsync(") != std::string::npos || line.find("io_submit(") != std::string::npos;
                if (call && line.find(shown) != std::string::npos) flushed = true;
            }
            EXPECT_TRUE(flushed) << d << " flushed\n" << trace;
        }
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
    // else one after another: the ring and the context refused, the
    // second's fails.
    const std::vector<std::string> faults[] = {{"inject=io_uring_setup:error=ENOSYS", "inject=io_submit:error=EINVAL",
                                                "inject=fsync:error=EIO:when=2"},
                                               {"inject=renameat2:error=EIO:when=2"}};
    for (const std::vector<std::string>& fault : faults) {
        SCOPED_TRACE(fault.back());
        const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
        for (const std::string& n : names) WriteFileBytes(At(n), n + " " + Sample);
        TempDir traces;
        Outcome o = Batch({"-i", "u", "a.txt", "b.txt", "c.txt"}, CASECONV_PATH,
                          StracePrefix(traces / "trace", {}, Joined({"trace=io_uring_setup,io_submit,fsync,renameat2"}, fault)));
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

// A group's names are kept together in its bank, whose room long names
// fill before the count of files does: the bank is sent on early, and
// the room is taken again by a later bank. Every file is converted, and
// the line of one that fails in a later bank names that file.
TEST_F(InPlaceBatch, LongNamesFillTheirGroupEarlyAndEachKeepsItsOwn) {
    SKIP_UNLESS_STRACE();
    // About 3,000 bytes a name: some 21 fill a bank's 64 KiB.
    std::string directory;
    for (int i = 0; i < 12; ++i) {
        directory += std::string(245, static_cast<char>('a' + i)) + "/";
        ASSERT_EQ(mkdir(At(directory).c_str(), 0755), 0);
    }
    std::vector<std::string> names;
    for (int i = 0; i < 50; ++i) names.push_back(directory + "f" + std::to_string(100 + i) + ".txt");
    for (const std::string& n : names) WriteFileBytes(At(n), "file " + n.substr(n.size() - 8) + " " + Sample);
    // The renames of the 2nd and the 45th file fail: the first is said
    // once the second bank is full, the other in the third bank, whose
    // names lie where the first bank's lay.
    TempDir traces;
    Outcome o = Batch(Joined({"-i", "u"}, names), CASECONV_PATH,
                      StracePrefix(traces / "trace", {}, {"trace=renameat2", "inject=renameat2:error=EIO:when=2+43"}));
    EXPECT_EQ(o.Result.ExitCode, 1);
    EXPECT_EQ(o.Result.Err,
              "caseconv: " + names[1] + ": Input/output error\ncaseconv: " + names[44] + ": Input/output error\n");
    for (size_t i = 0; i < names.size(); ++i) {
        std::string text = "file " + names[i].substr(names[i].size() - 8) + " " + Sample;
        EXPECT_EQ(ReadFileBytes(At(names[i])), i == 1 || i == 44 ? text : Converted(text, 'U')) << i;
    }
    EXPECT_EQ(ListDirectory(At(directory)).size(), names.size()) << "no scratch file left";
    EXPECT_EQ(o.Sanitizer, "");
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

}  // namespace
