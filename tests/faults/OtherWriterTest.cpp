// Another program at work on the output while a pass runs: a file of its
// own renamed over the output's name, text added to the output, text added
// to a file converted in place. The pass is held by strace (at its reads,
// at the flush of its new text, or as it gives the new text its name)
// while the other program acts; what it made stays exactly as it made it,
// and the pass fails saying why. A directory of the path swapped for a
// link meanwhile changes nothing outside the directory the pass opened.
#include "faults/FaultHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

enum class Held { Source, NewText, Directory };

struct OtherWriter {
    const char* Name;
    const char* Scenario;
    int HeldCall;  // the call of the pass strace holds
    Held On;       // the file or directory that call is made on
    bool Swap;     // a new file renamed over the output, else text appended
    unsigned SwapMode;
};

const OtherWriter Writers[] = {
    {"a file swapped in", "ThirdParameter", SYS_fsync, Held::NewText, true, 0640},
    {"text appended", "ThirdParameter", SYS_fsync, Held::NewText, false, 0},
    {"text appended in place", "InPlace", SYS_readv, Held::Source, false, 0},
    {"a file moved in after the input's open", "InPlace", SYS_lseek, Held::Source, true, 0640},
    {"a file moved in as the name is given", "InPlace", SYS_renameat2, Held::Directory, true, 0600},
    {"text appended as the name is given", "InPlace", SYS_renameat2, Held::Directory, false, 0},
    {"a file moved in after the input's open, in a batch", "Batch", SYS_lseek, Held::Source, true, 0640},
    {"a file moved in as the name is given, in a batch", "Batch", SYS_renameat2, Held::Directory, true, 0600},
    {"text appended as the name is given, in a batch", "Batch", SYS_renameat2, Held::Directory, false, 0},
};

const Scenario& ScenarioOf(const std::string& name) {
    static const Scenario Batch = {"Batch", CASECONV_PATH, {"-i", "u", "a.txt"}, 'U', "a.txt", "a.txt", {},
                                   {{"a.txt", SampleText(300000), 0640}}};
    return name == "Batch" ? Batch : ScenarioNamed(name);
}

// A scratch file of the pass's in the output's directory: the fixed name,
// or a batch's own after it.
bool ScratchIn(const std::string& directory) {
    for (const std::string& name : ListDirectory(directory))
        if (name.rfind(Scratch, 0) == 0) return true;
    return false;
}


const char* CallName(int call) {
    return call == SYS_readv ? "readv" : call == SYS_lseek ? "lseek" : call == SYS_fsync ? "fsync" : "renameat2";
}

const std::string Theirs = "another program's text\n";

std::string WithoutStraceNotes(const std::string& err) {
    static const std::regex Notes("strace: [^\n]*\n");
    return std::regex_replace(err, Notes, "");
}

TEST(OtherWriter, LeavesTheOtherProgramsFileAsItMadeIt) {
    SKIP_UNLESS_STRACE();
    for (const OtherWriter& w : Writers) {
        const Scenario& s = ScenarioOf(w.Scenario);
        bool batch = s.Name == "Batch";
        bool tried = false;
        for (int delayMs : {500, 4000}) {
            PlantedWork work(s);
            LogDirectory logs;
            std::string output = work.Path + "/" + s.Output;
            std::string outputDirectory = output.substr(0, output.rfind('/'));
            std::string held = w.On == Held::Source    ? work.Path + "/" + s.Source
                               : w.On == Held::NewText ? NewTextPath(s, work.Path)
                                                       : outputDirectory;
            const char* call = CallName(w.HeldCall);
            std::string inject = std::string("inject=") + call + ":delay_enter=" + std::to_string(delayMs * 1000);
            FaultRun run = RunOf(s, work.Path, StracePrefix("/dev/null", {held}, {inject}));
            Started started = StartInBackground(run, logs.Path());
            pid_t program = TraceeOf(started.Pid, s.Program, 10000);
            ASSERT_GT(program, 0) << w.Name;
            std::string number = std::to_string(w.HeldCall) + " ";
            std::string syscall = "/proc/" + std::to_string(program) + "/syscall";
            auto inCall = [&] { return ReadFileBytes(syscall).rfind(number, 0) == 0; };
            // On the source, a call of the pass itself, not one of the
            // loader's or the sanitizers' (the descriptor's path changes with
            // the other program's move, so only the wait looks at it).
            auto onHeld = [&] { return w.On != Held::Source || InCallOn(program, w.HeldCall, held); };
            // Held in the pass itself, once its new text has a file: the
            // source is read before too, to tell what the target is. The
            // look for holes comes right after the input's open, before.
            auto inPass = [&] { return (w.HeldCall == SYS_lseek || ScratchIn(outputDirectory)) && inCall() && onHeld(); };
            ASSERT_TRUE(WaitUntil(inPass, 20000, 1)) << w.Name << ": the pass never came to its " << call;

            Snapshot expected = TakeSnapshot(work.Path);
            for (auto it = expected.begin(); it != expected.end();)
                it = it->first.find(Scratch) != std::string::npos ? expected.erase(it) : std::next(it);
            EntryState& out = expected[s.Output];
            if (w.Swap) {
                std::string made = work.Path + "/theirs.tmp";
                WriteFileBytes(made, Theirs);
                chmod(made.c_str(), w.SwapMode);
                ASSERT_EQ(rename(made.c_str(), output.c_str()), 0) << w.Name;
                out.Bytes = Theirs;
                out.Mode = w.SwapMode;
            } else {
                int fd = open(output.c_str(), O_WRONLY | O_APPEND);
                ASSERT_GE(fd, 0) << w.Name;
                ASSERT_EQ(write(fd, Theirs.data(), Theirs.size()), static_cast<ssize_t>(Theirs.size())) << w.Name;
                close(fd);
                out.Bytes += Theirs;
            }
            bool inTime = inCall();  // still held: the pass had not looked yet
            ProgramResult r = WaitForEnd(started);
            unlink(started.OutFile.c_str());
            unlink(started.ErrFile.c_str());
            if (!inTime) continue;  // too late on a busy machine: again, held longer

            // The line names the file as it was given.
            const std::string& name = s.Output;
            if (!batch) {
                EXPECT_EQ(r.Out, "Output file write error\n") << w.Name;
            }
            EXPECT_EQ(WithoutStraceNotes(r.Err),
                      "caseconv: " + name + ": changed by another program meanwhile, left as it is\n") << w.Name;
            EXPECT_EQ(r.ExitCode, 1) << w.Name;
            EXPECT_EQ(DescribeChanges(expected, TakeSnapshot(work.Path)), "") << w.Name;
            EXPECT_EQ(TakeSanitizerLogs(logs.Path()), "") << w.Name;
            tried = true;
            break;
        }
        EXPECT_TRUE(tried) << w.Name << ": the other program never acted while the pass was held";
    }
}

}  // namespace

namespace {

// A tree another user may write to, converted by this one (root, where the
// suite runs as root): while the pass is held at a step, that user swaps
// the file's directory for a link to a directory of this user's. The file
// there keeps its text and its owner; the pass goes on in the directory it
// opened, and converts the file it was given.
TEST(OtherWriter, ADirectorySwappedForALinkChangesNothingOutsideIt) {
    SKIP_UNLESS_STRACE();
    const std::string text = "their text, theirs to convert\n";
    const std::string victimText = "this user's own file\n";
    struct Step {
        const char* Call;
        int Number;
        bool OnSource;  // held on the source's reads, else on any such call
    } steps[] = {{"readv", SYS_readv, true}, {"fsync", SYS_fsync, false}, {"renameat2", SYS_renameat2, false}};
    for (bool batch : {false, true}) {
        for (Step step : steps) {
            std::string context = std::string(batch ? "a batch" : "a single run") + ", held at its " + step.Call;
            bool tried = false;
            for (int delayMs : {500, 4000}) {
                TempDir dir;
                std::string work = RealPath(dir.Path());
                ASSERT_EQ(mkdir((work + "/u").c_str(), 0755), 0);
                ASSERT_EQ(mkdir((work + "/u/d").c_str(), 0755), 0);
                ASSERT_EQ(mkdir((work + "/victim").c_str(), 0700), 0);
                WriteFileBytes(work + "/u/d/x.txt", text);
                WriteFileBytes(work + "/victim/x.txt", victimText);
                chmod((work + "/victim/x.txt").c_str(), 0600);
                ASSERT_TRUE(GiveToUnprivileged(work + "/u"));
                struct stat victimBefore;
                ASSERT_EQ(stat((work + "/victim/x.txt").c_str(), &victimBefore), 0);

                LogDirectory logs;
                std::vector<std::string> paths;
                if (step.OnSource) paths.push_back(work + "/u/d/x.txt");
                std::string inject = std::string("inject=") + step.Call + ":delay_enter=" + std::to_string(delayMs * 1000) +
                                     ":when=1";
                FaultRun run;
                run.Args = batch ? std::vector<std::string>{"-i", "u", "u/d/x.txt"} : std::vector<std::string>{"u", "x.txt"};
                run.Directory = batch ? work : work + "/u/d";
                run.Prefix = StracePrefix("/dev/null", paths, {inject});
                run.UnderStrace = true;
                Started started = StartInBackground(run, logs.Path());
                pid_t program = TraceeOf(started.Pid, CASECONV_PATH, 10000);
                ASSERT_GT(program, 0) << context;
                std::string number = std::to_string(step.Number) + " ";
                std::string syscall = "/proc/" + std::to_string(program) + "/syscall";
                auto inCall = [&] { return ReadFileBytes(syscall).rfind(number, 0) == 0; };
                // The new text is made after the first chunk is read (at its
                // first changed byte): the first read of the source is the
                // pass's own.
                bool before = step.OnSource;
                auto onHeld = [&] { return !step.OnSource || InCallOn(program, step.Number, work + "/u/d/x.txt"); };
                auto inPass = [&] { return (before || ScratchIn(work + "/u/d")) && inCall() && onHeld(); };
                ASSERT_TRUE(WaitUntil(inPass, 20000, 1)) << context << ": the pass never came to it";
                // The other user's swap: the directory moved aside, a link to
                // this user's directory in its place.
                ASSERT_EQ(rename((work + "/u/d").c_str(), (work + "/u/d.old").c_str()), 0) << context;
                ASSERT_EQ(symlink((work + "/victim").c_str(), (work + "/u/d").c_str()), 0) << context;
                bool inTime = inCall();
                ProgramResult r = WaitForEnd(started);
                unlink(started.OutFile.c_str());
                unlink(started.ErrFile.c_str());
                if (!inTime) continue;

                struct stat victimAfter;
                ASSERT_EQ(stat((work + "/victim/x.txt").c_str(), &victimAfter), 0);
                EXPECT_EQ(ReadFileBytes(work + "/victim/x.txt"), victimText) << context;
                EXPECT_EQ(victimAfter.st_ino, victimBefore.st_ino) << context;
                EXPECT_EQ(victimAfter.st_uid, victimBefore.st_uid) << context;
                EXPECT_EQ(victimAfter.st_mode, victimBefore.st_mode) << context;
                EXPECT_EQ(ListDirectory(work + "/victim"), std::vector<std::string>{"x.txt"}) << context;
                EXPECT_EQ(r.ExitCode, 0) << context << "\n" << r.Out << r.Err;
                EXPECT_EQ(ReadFileBytes(work + "/u/d.old/x.txt"), Converted(text, 'U')) << context;
                EXPECT_EQ(ListDirectory(work + "/u/d.old"), std::vector<std::string>{"x.txt"}) << context;
                EXPECT_EQ(TakeSanitizerLogs(logs.Path()), "") << context;
                tried = true;
                break;
            }
            EXPECT_TRUE(tried) << context << ": the swap never came while the pass was held";
        }
    }
}

}  // namespace
