// A power cut at any moment of a pass, on real file systems. The pass is
// stopped after each of its system calls in turn and the disk's image is
// cloned as it stands: what the file system has sent to its device, and
// nothing of what is still in its cache. The clone, mounted as after a
// restart, must hold the old text or the whole new one at the output's name
// (for a new output, nothing or the new text); so must it after another
// program commits the journal; and once the run has ended with status 0, the
// new text.
//
// The disks are loop devices over image files on a scratch xfs of their
// own, which clones a file in one call; every image, device and mount lies
// in the test's temporary directory.
#include "faults/FaultHarness.h"
#include "faults/LoopDisks.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

struct FileSystem {
    const char* Name;
    std::vector<std::string> CloneMount;  // options for mounting a clone beside its original
};

const FileSystem FileSystems[] = {
    {"ext4", {}},
    {"xfs", {"-o", "nouuid"}},  // the clone has the original's uuid
    {"btrfs", {}},              // and its fsid: the kernel gives the clone a temporary one
};

const FileSystem& FileSystemNamed(const std::string& name) {
    for (const FileSystem& f : FileSystems)
        if (name == f.Name) return f;
    std::abort();
}

// The ways a pass gives its new text a name: over the file itself, over
// another existing file, as a new file, as a new copy in the current
// directory, over the file itself in a batch.
Scenario FormScenario(const std::string& form, size_t size) {
    std::string text = SampleText(size);
    if (form == "InPlace") return {form, CASECONV_PATH, {"u", "f.txt"}, 'U', "f.txt", "f.txt", {}, {{"f.txt", text, 0644}}};
    if (form == "ExistingOutput")
        return {form, CASECONV_PATH, {"u", "a.txt", "out.txt"}, 'U', "a.txt", "out.txt", {},
                {{"a.txt", text, 0644}, {"out.txt", Converted(text, 'D'), 0644}}};
    // A batch of one: a small file is committed as a group of one, a large
    // one alone.
    if (form == "Batch") return {form, CASECONV_PATH, {"-i", "u", "f.txt"}, 'U', "f.txt", "f.txt", {}, {{"f.txt", text, 0644}}};
    // A batch of two small files, flushed together (a large one is still
    // alone): e.txt, read first, holds its old text or its new one too.
    if (form == "BatchGroup")
        return {form, CASECONV_PATH, {"-i", "u", "e.txt", "f.txt"}, 'U', "e.txt", "f.txt", {},
                {{"f.txt", text, 0644}, {"e.txt", SampleText(size / 2 + 1), 0644}}};
    // Three small files, the third in another directory: the first two's
    // flushes run while the third is converted, and they take their names
    // after it is written.
    if (form == "BatchBanks")
        return {form, CASECONV_PATH, {"-i", "u", "e.txt", "f.txt", "sub/g.txt"}, 'U', "e.txt", "f.txt", {"sub"},
                {{"f.txt", text, 0644}, {"e.txt", SampleText(size / 2 + 1), 0644}, {"sub/g.txt", SampleText(size / 3 + 1), 0644}}};
    if (form == "NewOutput")
        return {form, CASECONV_PATH, {"u", "a.txt", "new.txt"}, 'U', "a.txt", "new.txt", {}, {{"a.txt", text, 0644}}};
    return {form, CASECONV_PATH, {"u", "sub/f.txt"}, 'U', "sub/f.txt", "f.txt", {"sub"}, {{"sub/f.txt", text, 0644}}};
}

struct CutCase {
    const char* FileSystem;
    const char* Form;
    size_t Size;
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.FileSystem << ", " << c.Form << ", " << c.Size << " bytes"; }

std::vector<CutCase> AllCases() {
    std::vector<CutCase> all;
    for (const FileSystem& f : FileSystems)
        for (const char* form : {"InPlace", "ExistingOutput", "NewOutput", "CopyIntoCwd", "Batch", "BatchGroup", "BatchBanks"})
            for (size_t size : {size_t{4096}, size_t{4} << 20})
                // Large files are each committed alone: BatchGroup has that.
                if (std::string(form) != "BatchBanks" || size == 4096) all.push_back({f.Name, form, size});
    return all;
}

std::string CaseName(const ::testing::TestParamInfo<CutCase>& info) {
    const CutCase& c = info.param;
    return std::string(c.FileSystem) + "_" + c.Form + "_" + std::to_string(c.Size >> 10) + "KiB";
}

// Where the pass is stopped: every call, but of a long run of reads and
// writes only its first and last two and every thirty-second between, which
// leave the files as their neighbours do.
std::vector<TracedCall> StopPoints(const std::vector<TracedCall>& calls) {
    std::map<std::string, int> total;
    for (const TracedCall& c : calls) total[c.Name] = std::max(total[c.Name], c.Occurrence);
    std::vector<TracedCall> points;
    for (const TracedCall& c : calls) {
        bool repeated = c.Name == "readv" || c.Name == "writev";
        if (!repeated || c.Occurrence <= 2 || c.Occurrence > total[c.Name] - 2 || c.Occurrence % 32 == 0)
            points.push_back(c);
    }
    return points;
}

struct PowerCut : ::testing::TestWithParam<CutCase> {
    TempDir Dir;
    LoopDisks Disks{Dir.Path()};
    std::string Root = RealPath(Dir.Path());
    std::string ScratchMount = Root + "/scratch";
    std::string Image = ScratchMount + "/disk.img";
    std::string CloneImage = ScratchMount + "/clone.img";
    std::string Disk = Root + "/disk";
    std::string Restarted = Root + "/restarted";
    const FileSystem& Fs = FileSystemNamed(GetParam().FileSystem);
    int Commits = 0;

    void SetUp() override {
        SKIP_UNLESS(IsRoot(), "loop devices and mounts need root");
        std::string make = std::string("mkfs.") + Fs.Name;
        for (const char* tool : {"losetup", "mount", "umount", "mountpoint", "mkfs.xfs", make.c_str(), "cp", "sync", "dd",
                                 "truncate", std::string(Fs.Name) == "btrfs" ? "btrfs" : "true"})
            SKIP_UNLESS(HaveTool(tool), tool << " is not installed");
        SKIP_UNLESS(FileExists("/dev/loop-control"), "no loop devices here");
        SKIP_UNLESS_STRACE();
        for (const std::string& d : {ScratchMount, Disk, Restarted}) mkdir(d.c_str(), 0755);
        // Sparse: only what the file systems write takes room.
        std::string scratch = MadeFileSystem(Root + "/scratch.img", "2G", {"mkfs.xfs", "-q", "-m", "reflink=1"});
        ASSERT_NE(scratch, "") << Disks.Problem;
        ASSERT_TRUE(Disks.Mount(scratch, ScratchMount, {})) << Disks.Problem;
        // 300 MiB is the least xfs takes.
        std::string disk = MadeFileSystem(Image, "320M", {make, "-q"});
        ASSERT_NE(disk, "") << Disks.Problem;
        ASSERT_TRUE(Disks.Mount(disk, Disk, {})) << Disks.Problem;
        if (std::string(Fs.Name) == "btrfs") {
            Tool({"btrfs", "-q", "subvolume", "create", Disk + "/other"});
        }
    }

    void TearDown() override { Disks.TakeAllAway(); }

    void Tool(const std::vector<std::string>& words) {
        ProgramResult r = RunTool(words);
        ASSERT_EQ(r.ExitCode, 0) << ToolFailure(words, r);
    }

    // A loop device over a new sparse image, with a file system on it.
    std::string MadeFileSystem(const std::string& image, const std::string& size, std::vector<std::string> make) {
        std::vector<std::string> truncate = {"truncate", "-s", size, image};
        ProgramResult r = RunTool(truncate);
        if (r.ExitCode != 0) {
            Disks.Problem = ToolFailure(truncate, r);
            return "";
        }
        std::string device = Disks.Attach(image);
        if (device.empty()) return "";
        make.push_back(device);
        r = RunTool(make);
        if (r.ExitCode != 0) {
            Disks.Problem = ToolFailure(make, r);
            return "";
        }
        return device;
    }

    // The scenario's files in a fresh directory of the disk, there on the
    // device before the pass begins.
    std::string PlantedStep(const Scenario& s, const std::string& previous, int step) {
        if (!previous.empty()) {
            EXPECT_EQ(Dir.Remove(previous), "");
        }
        std::string work = Disk + "/w" + std::to_string(step);
        mkdir(work.c_str(), 0755);
        Plant(s, work);
        Tool({"sync", "-f", work});
        return work;
    }

    // Another program commits the journal, which takes the metadata of every
    // change so far with it, and none of the data the pass has not flushed:
    // on ext4 and xfs an fsync of a file of its own; on btrfs, where that
    // only writes the fsync log, a transaction commit that starts no write
    // of other files' data, the snapshot of a subvolume of its own.
    void OtherCommits() {
        std::string n = std::to_string(++Commits);
        if (std::string(Fs.Name) == "btrfs") {
            Tool({"btrfs", "-q", "subvolume", "snapshot", Disk + "/other", Disk + "/snapshot" + n});
        } else {
            Tool({"dd", "if=/dev/zero", "of=" + Disk + "/other" + n, "bs=4k", "count=1", "conv=fsync", "status=none"});
        }
    }

    // The disk as a power cut now would leave it, mounted as after the
    // restart: every file of the scenario whole, the output's name with the
    // old text (or nothing, where it is new) or the new text; only the new
    // text once it is due. Empty when it holds.
    std::string AfterRestart(const Scenario& s, const std::string& work, bool newTextDue) {
        std::vector<std::string> clone = {"cp", "--reflink=always", Image, CloneImage};
        ProgramResult r = RunTool(clone);
        if (r.ExitCode != 0) return ToolFailure(clone, r);
        std::string problems;
        std::string device = Disks.Attach(CloneImage);
        if (device.empty() || !Disks.Mount(device, Restarted, Fs.CloneMount)) {
            problems = "the clone does not mount: " + Disks.Problem;
        } else {
            std::string there = Restarted + work.substr(Disk.size());
            std::string converted = Converted(s.Files[0].Bytes, s.Mode);
            std::string old;
            bool hadOld = false;
            for (const PlantedFile& f : s.Files) {
                std::string bytes;
                bool present = ReadFileInto(there + "/" + f.Path, bytes);
                if (f.Path == s.Output) {
                    hadOld = true;
                    old = f.Bytes;
                    continue;
                }
                // The other member of a group: its old text, or its new one
                // (only that once the run has ended).
                bool member = s.Name == "BatchGroup" || s.Name == "BatchBanks";
                bool asWas = present && bytes == f.Bytes && !(member && newTextDue);
                bool renewed = member && present && bytes == Converted(f.Bytes, s.Mode);
                if (!asWas && !renewed) problems += f.Path + (member ? " holds neither text\n" : " is not as it was\n");
            }
            std::string bytes;
            bool present = ReadFileInto(there + "/" + s.Output, bytes);
            if (!present) {
                if (hadOld || newTextDue) problems += s.Output + " is gone\n";
            } else if (bytes != converted && (newTextDue || !hadOld || bytes != old)) {
                problems += s.Output + " holds " + std::to_string(bytes.size()) + " bytes, \"" + bytes.substr(0, 24) +
                            "\", " + (newTextDue ? "not the new text" : "neither the old text nor the new") + "\n";
            }
            if (!Disks.Unmount(Restarted)) problems += Disks.Problem;
        }
        if (!device.empty() && !Disks.Detach(device)) problems += Disks.Problem;
        unlink(CloneImage.c_str());
        return problems;
    }
};

TEST_P(PowerCut, TheOutputHoldsTheOldOrTheNewTextWheneverThePowerGoes) {
    const Scenario s = FormScenario(GetParam().Form, GetParam().Size);
    // The clean pass: the calls it makes are the ones a pass is stopped at.
    std::string work = PlantedStep(s, "", 0);
    std::string trace = Dir / "trace";
    Outcome clean = RunFault(RunOf(s, work, StracePrefix(trace, TracedPaths(s, work), {})));
    ASSERT_TRUE(clean.Succeeded()) << clean.Result.Out << clean.Result.Err;
    EXPECT_EQ(AfterRestart(s, work, true), "") << "after status 0";
    OtherCommits();
    EXPECT_EQ(AfterRestart(s, work, true), "") << "after status 0 and another program's commit";
    std::vector<TracedCall> points = StopPoints(CallsAfterTheInputOpens(ReadFileBytes(trace), work, s));
    ASSERT_FALSE(points.empty()) << "strace showed no call of the pass";

    int step = 0;
    for (const TracedCall& call : points) {
        work = PlantedStep(s, work, ++step);
        std::string inject = "inject=" + call.Name + ":signal=SIGSTOP:when=" + std::to_string(call.Occurrence);
        std::string context = inject + " at " + call.Line;
        LogDirectory logs;
        std::string stepTrace = logs / "trace";
        Started started = StartInBackground(RunOf(s, work, StracePrefix(stepTrace, TracedPaths(s, work), {inject})),
                                            logs.Path());
        Disks.Holds(started.Pid);
        pid_t pass = -1;
        bool stopped = WaitUntil([&] {
            if (pass <= 0) pass = TraceeOf(started.Pid, s.Program, 2);
            char state = pass > 0 ? ProcessState(pass) : '\0';
            return (state == 't' || state == 'T') && ReadFileBytes(stepTrace).find("--- stopped by SIGSTOP") != std::string::npos;
        }, 60000);
        if (pass > 0) Disks.Holds(pass);
        EXPECT_TRUE(stopped) << context << ": the pass never stopped there";
        if (stopped) {
            EXPECT_EQ(AfterRestart(s, work, false), "") << context;
            OtherCommits();
            EXPECT_EQ(AfterRestart(s, work, false), "") << context << ", then another program's commit";
        }
        if (pass > 0) kill(pass, SIGKILL);
        WaitForEnd(started);
        Disks.Released(started.Pid);
        if (pass > 0) Disks.Released(pass);
        if (HasFailure()) break;  // the first failure tells; the rest would repeat it
    }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, PowerCut, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
