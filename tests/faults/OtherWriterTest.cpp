// Another program at work on the output while a pass runs: a file of its
// own renamed over the output's name, text added to the output, text added
// to a file converted in place. The pass is held by strace (at the flush
// of its new text, or at its reads) while the other program acts; what it
// made stays exactly as it made it, and the pass fails saying why.
#include "faults/FaultHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

namespace {

struct OtherWriter {
    const char* Name;
    const char* Scenario;
    int HeldCall;        // the call of the pass strace holds
    bool HeldOnSource;   // on the source's reads, else on the new text's flush
    bool Swap;           // a new file renamed over the output, else text appended
    unsigned SwapMode;
};

const OtherWriter Writers[] = {
    {"a file swapped in", "ThirdParameter", SYS_fsync, false, true, 0640},
    {"text appended", "ThirdParameter", SYS_fsync, false, false, 0},
    {"text appended in place", "InPlace", SYS_read, true, false, 0},
};

const std::string Theirs = "another program's text\n";

std::string WithoutStraceNotes(const std::string& err) {
    static const std::regex Notes("strace: [^\n]*\n");
    return std::regex_replace(err, Notes, "");
}

TEST(OtherWriter, LeavesTheOtherProgramsFileAsItMadeIt) {
    SKIP_UNLESS_STRACE();
    for (const OtherWriter& w : Writers) {
        const Scenario& s = ScenarioNamed(w.Scenario);
        bool tried = false;
        for (int delayMs : {500, 4000}) {
            PlantedWork work(s);
            LogDirectory logs;
            std::string output = work.Path + "/" + s.Output;
            std::string held = w.HeldOnSource ? work.Path + "/" + s.Source : NewTextPath(s, work.Path);
            const char* call = w.HeldCall == SYS_read ? "read" : "fsync";
            std::string inject = std::string("inject=") + call + ":delay_enter=" + std::to_string(delayMs * 1000);
            FaultRun run = RunOf(s, work.Path, StracePrefix("/dev/null", {held}, {inject}));
            Started started = StartInBackground(run, logs.Path());
            pid_t program = TraceeOf(started.Pid, s.Program, 10000);
            ASSERT_GT(program, 0) << w.Name;
            std::string number = std::to_string(w.HeldCall) + " ";
            std::string syscall = "/proc/" + std::to_string(program) + "/syscall";
            auto inCall = [&] { return ReadFileBytes(syscall).rfind(number, 0) == 0; };
            // Held in the pass itself, once its new text has a file: the
            // source is read before too, to tell what the target is.
            auto inPass = [&] { return FileExists(NewTextPath(s, work.Path)) && inCall(); };
            ASSERT_TRUE(WaitUntil(inPass, 20000, 1)) << w.Name << ": the pass never came to its " << call;

            Snapshot expected = TakeSnapshot(work.Path);
            expected.erase(NewTextName(s));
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
            EXPECT_EQ(r.Out, "Output file write error\n") << w.Name;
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
