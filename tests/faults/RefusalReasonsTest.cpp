// Every kind of file the programs refuse, named to a single run and to the
// batch: both give the same reason, in the host's words or the program's
// own, and change nothing. Run as the user of no privilege, so that a
// read-only file and an unwritable directory hold.
#include "faults/FaultHarness.h"
#include "support/SocketFile.h"
#include "support/Requirements.h"
#include "support/SharedTempDir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Refusal {
    const char* What;
    std::string Name;       // as the batch names it, from the work directory
    std::string Directory;  // where the single run starts, in place; "" for the work directory
    std::string Reason;
};

std::string ReasonOf(const std::string& err) {
    size_t first = err.find(": ");
    size_t second = first == std::string::npos ? first : err.find(": ", first + 2);
    if (second == std::string::npos || err.empty() || err.back() != '\n') return "(no line: " + err + ")";
    return err.substr(second + 2, err.size() - second - 3);
}

TEST(Refusals, SayTheSameInASingleRunAndInTheBatch) {
    SKIP_UNLESS(!IsRoot() || HaveTool("setpriv"), "setpriv is not installed");
    // Where the user of no privilege can reach it, whatever $TMPDIR is.
    SharedTempDir dir;
    SKIP_UNLESS_REACHABLE(dir);
    std::string work = dir.Path();
    WriteFileBytes(work + "/ro.txt", "read only\n");
    chmod((work + "/ro.txt").c_str(), 0444);
    // The right to replace is checked whatever the text: a file already as
    // the mode makes it is refused alike.
    WriteFileBytes(work + "/ro-upper.txt", "READ ONLY\n");
    chmod((work + "/ro-upper.txt").c_str(), 0444);
    ASSERT_EQ(mkdir((work + "/shut").c_str(), 0755), 0);
    WriteFileBytes(work + "/shut/f.txt", "in a shut directory\n");
    ASSERT_EQ(mkfifo((work + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("nowhere.txt", (work + "/dangling.txt").c_str()), 0);
    int sock = BindSocketAt(work + "/socket");
    ASSERT_GE(sock, 0);
    ASSERT_TRUE(GiveToUnprivileged(work));
    chmod((work + "/shut").c_str(), 0555);
    const std::string longName(5000, 'n');
    const Refusal refusals[] = {
        {"a read-only file", "ro.txt", "", "Permission denied"},
        {"a read-only file already upper case", "ro-upper.txt", "", "Permission denied"},
        {"a missing file", "missing.txt", "", "No such file or directory"},
        {"a name too long", longName, "", "File name too long"},
        {"an unwritable directory", "shut/f.txt", "shut", "Permission denied"},
        {"a FIFO", "fifo", "", "not a regular file, left as it is"},
        {"a socket", "socket", "", "not a regular file, left as it is"},
        {"a device", "/dev/null", "", "not a regular file, left as it is"},
        {"a dangling link", "dangling.txt", "", "No such file or directory"},
    };
    Snapshot before = TakeSnapshot(work);
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.What);
        FaultRun batch;
        batch.Args = {"-i", "u", r.Name};
        batch.Directory = work;
        batch.Prefix = UnprivilegedPrefix();
        Outcome b = RunFault(batch);
        EXPECT_EQ(b.Result.ExitCode, 1);
        EXPECT_EQ(ReasonOf(b.Result.Err), r.Reason);

        FaultRun single = batch;
        std::string name = r.Directory.empty() ? r.Name : r.Name.substr(r.Directory.size() + 1);
        single.Args = {"u", name};
        single.Directory = r.Directory.empty() ? work : work + "/" + r.Directory;
        Outcome s = RunFault(single);
        EXPECT_EQ(s.Result.ExitCode, 1) << s.Result.Out;
        EXPECT_EQ(ReasonOf(s.Result.Err), r.Reason) << s.Result.Out;
        EXPECT_EQ(b.Sanitizer + s.Sanitizer, "");
    }
    // Where the kernel cannot check the open file itself (before 5.8), the
    // file is opened again for writing as the test: the same reason.
    if (CanTrace()) {
        for (const char* name : {"ro.txt", "ro-upper.txt"}) {
            for (bool inBatch : {true, false}) {
                SCOPED_TRACE(std::string(name) + (inBatch ? " in a batch" : " in a single run"));
                FaultRun run;
                run.Args = inBatch ? std::vector<std::string>{"-i", "u", name} : std::vector<std::string>{"u", name};
                run.Directory = work;
                run.Prefix = UnprivilegedPrefix();
                std::vector<std::string> strace = StracePrefix("/dev/null", {}, {"inject=faccessat2:error=ENOSYS"});
                run.Prefix.insert(run.Prefix.end(), strace.begin(), strace.end());
                run.UnderStrace = true;
                Outcome o = RunFault(run);
                EXPECT_EQ(o.Result.ExitCode, 1) << o.Result.Out;
                EXPECT_EQ(ReasonOf(o.Result.Err), "Permission denied");
            }
        }
    }
    // A directory named to the batch; a single run lists it in the picker.
    FaultRun batch;
    batch.Args = {"-i", "u", "shut"};
    batch.Directory = work;
    batch.Prefix = UnprivilegedPrefix();
    EXPECT_EQ(ReasonOf(RunFault(batch).Result.Err), "Is a directory");
    EXPECT_EQ(DescribeChanges(before, TakeSnapshot(work)), "");
    close(sock);
}

}  // namespace
