// On a FUSE file system the kernel's flush of a whole file system reaches
// no daemon: the batch must flush each new text itself. bindfs mirrors a
// folder and passes each flush on to the file beneath, where strace sees
// it by its path.
#include "faults/FaultHarness.h"
#include "support/ProgramRun.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool Mounted(const std::string& path) {
    std::istringstream table(ReadFileBytes("/proc/self/mountinfo"));
    std::string line;
    while (std::getline(table, line))
        if (line.find(" " + path + " ") != std::string::npos) return true;
    return false;
}

TEST(FuseFlush, TheBatchFlushesEachNewTextThroughTheDaemon) {
    SKIP_UNLESS_STRACE();
    SKIP_UNLESS(HaveTool("bindfs"), "bindfs is not installed");
    SKIP_UNLESS(access("/dev/fuse", R_OK | W_OK) == 0, "no /dev/fuse to mount a FUSE file system with");
    SKIP_UNLESS(IsRoot(), "mounting bindfs needs root here");
    TempDir dir;
    const std::string below = RealPath(dir.Path()) + "/below";
    const std::string mount = RealPath(dir.Path()) + "/mount";
    ASSERT_EQ(mkdir(below.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(mount.c_str(), 0755), 0);
    const std::vector<std::string> changed = {"a.txt", "b.txt", "c.txt", "d.txt"};
    for (const std::string& n : changed) WriteFileBytes(below + "/" + n, n + " in lower case\n");
    WriteFileBytes(below + "/same.txt", "ALREADY UPPER\n");

    // The daemon in the foreground under strace: every flush it makes, with
    // the path of the file it makes it on.
    int daemon = StartBeside({"strace", "-f", "-y", "-o", dir / "daemon.trace", "-e", "trace=fsync,fdatasync", "bindfs",
                              "-f", below, mount},
                             dir / "daemon.out", dir / "daemon.err");
    ASSERT_GT(daemon, 0);
    bool up = WaitUntil([&] { return Mounted(mount); }, 20000);
    if (!up) EndBeside(daemon, SIGTERM);
    ASSERT_TRUE(up) << ReadFileBytes(dir / "daemon.err");

    std::vector<std::string> args = {"-i", "u"};
    for (const std::string& n : changed) args.push_back(n);
    args.push_back("same.txt");
    ProgramOptions options;
    options.Directory = mount;
    ProgramResult r = RunProgramProcess(CASECONV_PATH, args, options);
    ProgramResult unmounted = RunProgramProcess("umount", {mount}, ProgramOptions{});
    int status = EndBeside(daemon, unmounted.ExitCode == 0 ? 0 : SIGTERM);
    EXPECT_EQ(unmounted.ExitCode, 0) << unmounted.Err;
    EXPECT_TRUE(WIFEXITED(status)) << status;

    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    for (const std::string& n : changed) EXPECT_EQ(ReadFileBytes(below + "/" + n), Converted(n + " in lower case\n", 'U'));
    // One flush that succeeded for each new text, each on a scratch file of
    // its own in the folder beneath, before it took its name.
    std::string trace = ReadFileBytes(dir / "daemon.trace");
    std::set<std::string> flushed;
    std::istringstream lines(trace);
    std::string line;
    const std::string beneath = "<" + below + "/";
    while (std::getline(lines, line)) {
        size_t at = line.find(beneath);
        bool call = line.find(" fsync(") != std::string::npos || line.find(" fdatasync(") != std::string::npos;
        if (!call || at == std::string::npos || line.size() < 3 || line.compare(line.size() - 3, 3, "= 0") != 0) continue;
        std::string name = line.substr(at + beneath.size(), line.find('>', at) - at - beneath.size());
        if (name.rfind('!', 0) == 0) flushed.insert(name);
    }
    EXPECT_EQ(flushed.size(), changed.size()) << trace;
    EXPECT_EQ(ListDirectory(below).size(), changed.size() + 1) << "no scratch file left";
}

}  // namespace
