// A tree that another user may write to, converted by root: that user's
// links at a file's name or in a directory of its path, planted before the
// run or while a batch runs, hand root no file of a third; links of the
// caller's own, of root's, and those that lead to their owner's own files
// are followed as ever. A FIFO, a socket or a device is never opened.
#include "faults/FaultHarness.h"
#include "support/SocketFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The tests search for this exact text inside a whole line built by Line(), so the program's
// wording and this constant must change together.
const std::string ForeignReason = "a link of another user's, left as it is";

// The fixture lays out a work directory that stays root's, with victim/ closed to others (0700)
// and shared/ handed to the unprivileged user. A test plants links in the tree, runs the program,
// then asks VictimChanges() whether root's file is as it was recorded in Before.
struct PlantedLinks : ::testing::Test {
    SharedTempDir Dir;
    std::string Work;
    std::string Victim;  // root's own file, which no other user may read
    const std::string Secret = "root's own text\n";
    struct stat Before {};

    void SetUp() override {
        SKIP_UNLESS(IsRoot(), "another user's links, planted in a tree root converts, need the suite to run as root");
        SKIP_UNLESS(HaveTool("setpriv"), "setpriv is not installed");
        SKIP_UNLESS_REACHABLE(Dir);
        Work = RealPath(Dir.Path());
        // Others must be able to pass through to shared/, yet not write here: with 0755 and root
        // as owner, only root can rename the entries of the work directory itself.
        chmod(Work.c_str(), 0755);
        ASSERT_EQ(mkdir((Work + "/victim").c_str(), 0700), 0);
        Victim = Work + "/victim/passwd";
        WriteFileBytes(Victim, Secret);
        chmod(Victim.c_str(), 0600);
        // The baseline is taken after the chmod to 0600; taken earlier, it could make
        // VictimChanges() report "mode" for a change the set-up made itself.
        ASSERT_EQ(stat(Victim.c_str(), &Before), 0);
        ASSERT_EQ(mkdir((Work + "/shared").c_str(), 0755), 0);
        ASSERT_TRUE(GiveToUnprivileged(Work + "/shared"));
    }

    // A link as its owner would make it.
    void Plant(const std::string& target, const std::string& link, uid_t owner) {
        // An ASSERT in a helper returns from the helper alone. The test is marked as failed, but
        // its caller goes on to the next statement.
        ASSERT_EQ(symlink(target.c_str(), (Work + "/" + link).c_str()), 0) << link;
        // lchown changes the link itself. chown would follow it and give away the target, which in
        // most plantings here is root's own file or directory.
        ASSERT_EQ(lchown((Work + "/" + link).c_str(), owner, owner), 0) << link;
    }

    // What changed in the victim: its bytes, inode, owner or mode.
    std::string VictimChanges() {
        struct stat now {};
        if (stat(Victim.c_str(), &now) != 0) return "gone";
        std::string changes;
        if (ReadFileBytes(Victim) != Secret) changes += "bytes ";
        // A new inode under the old name means the file was replaced, for instance by a rename,
        // even if the bytes, owner and mode all match.
        if (now.st_ino != Before.st_ino) changes += "inode ";
        if (now.st_uid != Before.st_uid) changes += "owner ";
        if (now.st_mode != Before.st_mode) changes += "mode ";
        return changes;
    }

    // Only describes a run; the caller hands it to RunFault or StartInBackground. The directory is
    // relative to Work, and an empty one means Work itself.
    FaultRun Run(const std::vector<std::string>& args, const std::string& directory, bool asNobody = false) {
        FaultRun run;
        run.Args = args;
        run.Directory = directory.empty() ? Work : Work + "/" + directory;
        if (asNobody) run.Prefix = UnprivilegedPrefix();
        return run;
    }
};

std::string Line(const std::string& name, const std::string& reason) { return "caseconv: " + name + ": " + reason + "\n"; }

TEST_F(PlantedLinks, AnotherUsersLinkAtTheNameIsLeftAsItIs) {
    uid_t other = UnprivilegedUid();
    Plant(Victim, "shared/todo.txt", other);
    Plant(Victim, "shared/src.txt", other);
    // This link leads to a directory, for the case that names a directory instead of a file. The
    // two above lead to the same file under different names, as src.txt must also match the name
    // of root's source.
    Plant(Work + "/victim", "shared/dir", other);
    // With shared/ as the current directory, "u ../src.txt" would write its copy to
    // shared/src.txt, where the planted link stands. The line then names "src.txt", the copy, and
    // not the source that was given.
    WriteFileBytes(Work + "/src.txt", "root's source\n");
    struct Case {
        const char* What;
        std::vector<std::string> Args;
        std::string Directory;  // relative to the work directory
        std::string Named;      // as the line names it
        std::string Input;
    } cases[] = {
        {"in place", {"u", "todo.txt"}, "shared", "todo.txt", ""},
        {"in a batch", {"-i", "u", "shared/todo.txt"}, "", "shared/todo.txt", ""},
        {"as a copy's source", {"u", "shared/todo.txt"}, "", "shared/todo.txt", ""},
        {"as the output parameter", {"u", "src.txt", "shared/todo.txt"}, "", "shared/todo.txt", ""},
        {"as a copy's name", {"u", "../src.txt"}, "shared", "src.txt", ""},
        {"as the filter's output", {"u", "-", "shared/todo.txt"}, "", "shared/todo.txt", "text in\n"},
        {"as the picker's directory", {"u", "shared/dir"}, "", "shared/dir", ""},
    };
    for (const Case& c : cases) {
        // The cases share one set of links, so each must leave the tree as it found it. A snapshot
        // per case charges a change to the case that made it.
        Snapshot before = TakeSnapshot(Work);
        FaultRun run = Run(c.Args, c.Directory);
        run.Input = c.Input;
        Outcome o = RunFault(run);
        EXPECT_EQ(o.Result.ExitCode, 1) << c.What << "\n" << o.Result.Out;
        EXPECT_NE(o.Result.Err.find(Line(c.Named, ForeignReason)), std::string::npos) << c.What << "\n" << o.Result.Err;
        EXPECT_EQ(VictimChanges(), "") << c.What;
        EXPECT_EQ(DescribeChanges(before, TakeSnapshot(Work)), "") << c.What;
        EXPECT_EQ(o.Sanitizer, "") << c.What;
    }
}

// Each row has a reason to follow the link: it belongs to root, to the caller, or to the owner of
// the file it leads to. The refused links of the test above meet none of these: another user's
// link, root's file, root as caller.
TEST_F(PlantedLinks, LinksThatHandNoOneElsesFileAreFollowed) {
    uid_t other = UnprivilegedUid();
    struct Case {
        const char* What;
        uid_t LinkOwner;
        uid_t FileOwner;
        bool AsOther;  // run by the other user, else by root
    } cases[] = {
        {"root's own link, run by root", 0, 0, false},
        {"root's link to another user's file, run by that user", 0, other, true},
        {"a user's link to that user's own file, run by root", other, other, false},
        {"the caller's own link", other, other, true},
    };
    const std::string text = "a file, mixed Case\n";
    int n = 0;
    for (const Case& c : cases) {
        for (bool batch : {false, true}) {
            std::string context = std::string(c.What) + (batch ? ", in a batch" : "");
            // The file's directory is its owner's, who may replace it there.
            std::string files = "files" + std::to_string(n);
            std::string file = files + "/f.txt";
            // The increment comes after both names have used the number, so files0/f.txt goes with
            // shared/l0.txt, then files1/f.txt with shared/l1.txt. Every pass gets a fresh file
            // and link, as the one before has converted its own.
            std::string link = "shared/l" + std::to_string(n++) + ".txt";
            ASSERT_EQ(mkdir((Work + "/" + files).c_str(), 0755), 0);
            WriteFileBytes(Work + "/" + file, text);
            ASSERT_EQ(chown((Work + "/" + files).c_str(), c.FileOwner, c.FileOwner), 0);
            ASSERT_EQ(chown((Work + "/" + file).c_str(), c.FileOwner, c.FileOwner), 0);
            Plant(Work + "/" + file, link, c.LinkOwner);
            std::string name = link.substr(std::string("shared/").size());
            // A single run converts in place only from the file's own directory, so it starts in
            // shared/ and names "l0.txt"; the batch starts in Work and names "shared/l0.txt".
            FaultRun run = batch ? Run({"-i", "u", link}, "", c.AsOther) : Run({"u", name}, "shared", c.AsOther);
            Outcome o = RunFault(run);
            EXPECT_EQ(o.Result.ExitCode, 0) << context << "\n" << o.Result.Out << o.Result.Err;
            EXPECT_EQ(ReadFileBytes(Work + "/" + file), Converted(text, 'U')) << context;
            // lstat looks at the link itself. stat would follow it and could not tell a kept link
            // from a regular file renamed over it.
            struct stat l {};
            ASSERT_EQ(lstat((Work + "/" + link).c_str(), &l), 0) << context;
            EXPECT_TRUE(S_ISLNK(l.st_mode)) << context << ": the link stays a link";
            EXPECT_EQ(o.Sanitizer, "") << context;
        }
    }
}


// Sets a host setting under /proc/sys for the test's time, and puts it back.
struct HostSetting {
    std::string Path;
    std::string Old;
    // True only once the whole new value was written. Tests read it to decide whether a case can
    // run, and the destructor to decide whether there is anything to restore.
    bool Set = false;
    HostSetting(const std::string& path, const std::string& value) : Path(path) {
        // The old value is read before anything is written: a setting that cannot be read could
        // not be put back, so it is left alone.
        if (!ReadFileInto(path, Old)) return;
        int fd = open(path.c_str(), O_WRONLY);
        if (fd < 0) return;
        Set = write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
        close(fd);
    }
    // The change holds for the whole host until this runs. As the object is a local of the test,
    // an ASSERT that returns early restores the setting too.
    ~HostSetting() {
        if (!Set) return;
        int fd = open(Path.c_str(), O_WRONLY);
        if (fd < 0) return;
        if (write(fd, Old.data(), Old.size()) < 0) {
        }
        close(fd);
    }
};

// The directory of a batch's file, swapped by its owner for a link to
// root's directory before the run or while the batch is held at an earlier
// file, in that user's directory and in a world-writable sticky one with
// the host's own link protection off: nothing outside the tree changes.
TEST_F(PlantedLinks, ADirectorySwappedForALinkLeadsNowhere) {
    uid_t other = UnprivilegedUid();
    // The victim directory now has an entry for both names the batch will ask for, app.conf and
    // passwd. Were the swapped link followed, each would lead to a real file of root's.
    WriteFileBytes(Work + "/victim/app.conf", Secret);
    ASSERT_EQ(mkdir((Work + "/sticky").c_str(), 01777), 0);
    // mkdir's mode is cut by the umask: with 022, 01777 would become 01755, which is not
    // world-writable. chmod sets it whole.
    chmod((Work + "/sticky").c_str(), 01777);
    // With this protection on, the kernel itself refuses to follow another user's link in a sticky
    // world-writable directory, and the case would say nothing about the program's own check.
    HostSetting unprotected("/proc/sys/fs/protected_symlinks", "0\n");
    struct Case {
        const char* What;
        std::string Parent;
        bool WhileRunning;
    } cases[] = {
        {"before the run, in the user's directory", "shared", false},
        {"while the batch runs, in the user's directory", "shared", true},
        {"before the run, in a sticky directory with the host's protection off", "sticky", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string d = c.Parent + "/d" + std::to_string(n++);
        // Where the setting cannot be changed, the case is passed over on a developer's machine
        // but fails in CI, so that it cannot go untested there unnoticed. The strace check below
        // works alike.
        if (c.Parent == "sticky" && !unprotected.Set) {
            EXPECT_FALSE(InContinuousIntegration()) << "fs.protected_symlinks could not be set in CI";
            continue;
        }
        if (c.WhileRunning && !CanTrace()) {
            EXPECT_FALSE(InContinuousIntegration()) << "strace is needed in CI";
            continue;
        }
        ASSERT_EQ(mkdir((Work + "/" + d).c_str(), 0755), 0) << c.What;
        WriteFileBytes(Work + "/" + d + "/app.conf", "their own text\n");
        // Written anew for each case: the two cases in shared/ use the same first.txt, and the
        // earlier one has already converted it.
        WriteFileBytes(Work + "/" + c.Parent + "/first.txt", SampleText(70000));
        ASSERT_TRUE(GiveToUnprivileged(Work + "/" + d));
        ASSERT_TRUE(GiveToUnprivileged(Work + "/" + c.Parent + "/first.txt"));
        // The real directory is kept beside the link as ".old", so the end of the case can show
        // that its app.conf was not converted either.
        auto swap = [&] {
            ASSERT_EQ(rename((Work + "/" + d).c_str(), (Work + "/" + d + ".old").c_str()), 0) << c.What;
            Plant(Work + "/victim", d, other);
        };
        // first.txt comes first so that the batch can be held there while the names below the
        // swapped directory are still to come.
        FaultRun run = Run({"-i", "u", c.Parent + "/first.txt", d + "/app.conf", d + "/passwd"}, "");
        Outcome o;
        if (!c.WhileRunning) {
            swap();
            o = RunFault(run);
        } else {
            LogDirectory logs;
            std::string first = Work + "/" + c.Parent + "/first.txt";
            // delay_enter is in microseconds, so the first readv is held for 3 seconds before it
            // starts. The swap has to fall within that time.
            run.Prefix = StracePrefix("/dev/null", {first}, {"inject=readv:delay_enter=3000000:when=1"});
            run.UnderStrace = true;
            Started started = StartInBackground(run, logs.Path());
            pid_t program = TraceeOf(started.Pid, CASECONV_PATH, 10000);
            ASSERT_GT(program, 0) << c.What;
            // Seeing the program inside the delayed call proves that it has opened first.txt and
            // is being held. A swap made sooner would only repeat the case "before the run".
            ASSERT_TRUE(WaitUntil([&] { return InCallOn(program, SYS_readv, first); }, 20000, 1)) << c.What;
            swap();
            o.Result = WaitForEnd(started);
            unlink(started.OutFile.c_str());
            unlink(started.ErrFile.c_str());
            // The logs are complete only once the program has ended, and must be taken before the
            // directory object goes out of scope at the end of this block.
            o.Sanitizer = TakeSanitizerLogs(logs.Path());
        }
        // One refused name is enough for status 1, but does not stop the rest: first.txt must
        // still be converted, as checked below.
        EXPECT_EQ(o.Result.ExitCode, 1) << c.What << "\n" << o.Result.Err;
        std::string err = o.Result.Err;
        EXPECT_NE(err.find(Line(d + "/app.conf", ForeignReason)), std::string::npos) << c.What << "\n" << err;
        EXPECT_NE(err.find(Line(d + "/passwd", ForeignReason)), std::string::npos) << c.What << "\n" << err;
        EXPECT_EQ(ReadFileBytes(Work + "/" + c.Parent + "/first.txt"), Converted(SampleText(70000), 'U')) << c.What;
        EXPECT_EQ(VictimChanges(), "") << c.What;
        EXPECT_EQ(ReadFileBytes(Work + "/victim/app.conf"), Secret) << c.What;
        // passwd and app.conf are the two entries; a third would be a new or temporary file made
        // through the link.
        EXPECT_EQ(ListDirectory(Work + "/victim").size(), 2u) << c.What;
        EXPECT_EQ(ReadFileBytes(Work + "/" + d + ".old/app.conf"), "their own text\n") << c.What;
        EXPECT_EQ(o.Sanitizer, "") << c.What;
    }
}

// The calls of a trace that open the entry name in directory, or the path.
std::string OpensOf(const std::string& trace, const std::string& directory, const std::string& name,
                    const std::string& path) {
    std::istringstream lines(trace);
    std::string line, opens;
    while (std::getline(lines, line)) {
        bool open = line.find(" openat(") != std::string::npos || line.find(" open(") != std::string::npos;
        // An entry can appear in three forms: relative to a directory's descriptor, as in
        // openat(3</w/s>, "fifo"; as a quoted full path; or as the path strace shows for a
        // descriptor. The last also catches a file reached under another name. Flags are not
        // looked at, so any kind of open counts.
        bool named = line.find("<" + directory + ">, \"" + name + "\"") != std::string::npos ||
                     line.find("\"" + path + "\"") != std::string::npos || line.find("<" + path + ">") != std::string::npos;
        if (open && named) opens += line + "\n";
    }
    return opens;
}

TEST(SpecialFiles, AreRefusedAndNeverOpened) {
    SKIP_UNLESS_STRACE();
    TempDir dir;
    // strace shows resolved paths for descriptors. With a link left in this path, the search in
    // OpensOf could match nothing and the check would pass for the wrong reason.
    std::string work = RealPath(dir.Path());
    std::string s = work + "/s";
    ASSERT_EQ(mkdir(s.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((s + "/fifo").c_str(), 0644), 0);
    int sock = BindSocketAt(s + "/socket");
    ASSERT_GE(sock, 0);
    // A link to /dev/null stands in for a device node, which would take root to make. This is why
    // the trace is searched for "/dev/null" in this case.
    ASSERT_EQ(symlink("/dev/null", (s + "/device").c_str()), 0);
    // A writer blocked on the FIFO, as a reader would find it.
    const std::string data = "the writer's whole text\n";
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        int fd = open((s + "/fifo").c_str(), O_WRONLY);
        // _exit leaves without running the exit handlers or flushing the buffers copied from the
        // test process. Status 0 means that the whole text went out.
        _exit(fd >= 0 && write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()) ? 0 : 1);
    }
    // /proc/<pid>/syscall starts with the number of the call a process is blocked in. The space
    // keeps a number such as 25 from matching 257.
    std::string inOpen = std::to_string(SYS_openat) + " ";
    std::string syscall = "/proc/" + std::to_string(writer) + "/syscall";
    ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(syscall).rfind(inOpen, 0) == 0; }, 10000)) << "the writer never blocked";

    struct Form {
        const char* What;
        std::vector<std::string> Args;  // the entry's name follows
        std::string Directory;
        std::string Prefix;  // before the name
    } forms[] = {
        {"in place", {"u"}, s, ""},
        {"in a batch", {"-i", "u"}, work, "s/"},
        {"as a copy's source", {"u"}, work, "s/"},
    };
    for (const std::string name : {"fifo", "socket", "device"}) {
        for (const Form& f : forms) {
            std::string context = name + ", " + f.What;
            std::string trace = dir / "trace";
            FaultRun run;
            run.Args = f.Args;
            run.Args.push_back(f.Prefix + name);
            run.Directory = f.Directory;
            // The directory is traced as well as the entry, since an open relative to the
            // directory's descriptor names only the entry.
            run.Prefix = StracePrefix(trace, {s, s + "/" + name, "/dev/null"}, {});
            run.UnderStrace = true;
            Outcome o = RunFault(run);
            EXPECT_EQ(o.Result.ExitCode, 1) << context << "\n" << o.Result.Out;
            EXPECT_NE(o.Result.Err.find(": " + f.Prefix + name + ": not a regular file, left as it is\n"), std::string::npos)
                << context << "\n" << o.Result.Err;
            EXPECT_EQ(OpensOf(ReadFileBytes(trace), s, name, name == "device" ? "/dev/null" : s + "/" + name), "")
                << context;
            EXPECT_EQ(o.Sanitizer, "") << context;
            unlink(trace.c_str());
        }
    }
    EXPECT_EQ(ProcessState(writer), 'S') << "the writer is still blocked, as it was";
    // Any open of the FIFO for reading, however short, would have let the writer's open return.
    // Still being in that call shows that no reader came.
    EXPECT_EQ(ReadFileBytes(syscall).rfind(inOpen, 0), 0u) << "the writer still waits for a reader";
    // The test now becomes the reader, which releases the writer. The loop reads until the
    // writer's end is closed, so the whole text must arrive, and waitpid comes after it because
    // the writer can finish only once its open has returned.
    int fd = open((s + "/fifo").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string got;
    char buffer[256];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
    close(fd);
    EXPECT_EQ(got, data);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(sock);
}

}  // namespace
