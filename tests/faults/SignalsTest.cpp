// A signal in the middle of a large file: the pass stops within the block
// under way, its scratch file or new output goes, the old file stays, and
// the program ends as the signal asks (Ctrl-C: "^C", then by the signal).
#include "faults/FaultHarness.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <string>

namespace {

constexpr size_t LargeSize = 1000000;  // 8 blocks

struct LargeWork : PlantedWork {
    const Scenario& S;
    explicit LargeWork(const char* name) : PlantedWork(ScenarioNamed(name)), S(ScenarioNamed(name)) {
        WriteFileBytes(Path + "/" + S.Source, SampleText(LargeSize));
    }
    std::string Written() const { return NewTextPath(S, Path); }
};

// Writes in a log of strace -y -e trace=writev, which names each descriptor's file.
int WritesTo(const std::string& trace, const std::string& path) {
    return static_cast<int>(Occurrences(trace, "<" + path + ">, "));
}

void ExpectEndedBy(int signal, const ProgramResult& r, const std::string& context) {
    EXPECT_EQ(r.Signal, signal) << context;
    EXPECT_EQ(r.Out, signal == SIGINT ? "^C\n" : "") << context;
}

struct NamedSignal {
    int Number;
    const char* Name;
};

// Every kind the host ends a program by: terminal and user requests, the
// ones no one handles but whose default ends (timers, users' own, a
// real-time one), and those that dump core.
const NamedSignal Ending[] = {{SIGINT, "SIGINT"},     {SIGTERM, "SIGTERM"},   {SIGHUP, "SIGHUP"},
                              {SIGQUIT, "SIGQUIT"},   {SIGPIPE, "SIGPIPE"},   {SIGXFSZ, "SIGXFSZ"},
                              {SIGUSR1, "SIGUSR1"},   {SIGUSR2, "SIGUSR2"},   {SIGALRM, "SIGALRM"},
                              {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGXCPU, "SIGXCPU"},
                              {SIGSYS, "SIGSYS"},     {SIGRTMIN + 2, "SIGRTMIN+2"}};

// The signal arrives, from strace, as the third block is being written.
TEST(Signals, ArrivingAtTheThirdBlockEndTheRunAndLeaveTheOldFiles) {
    SKIP_UNLESS_STRACE();
    for (const char* name : {"InPlace", "NewCopy", "ThirdParameter"}) {
        for (const NamedSignal& sig : Ending) {
            LargeWork work(name);
            Snapshot before = TakeSnapshot(work.Path);
            std::string trace = work.Dir / "trace";
            std::string inject = "inject=writev:signal=" + std::to_string(sig.Number) + ":when=3";
            FaultRun run = RunOf(work.S, work.Path, StracePrefix(trace, {work.Written()}, {"trace=writev", inject}));
            Outcome o = RunFault(run);
            std::string context = std::string(name) + ", " + sig.Name;
            ExpectEndedBy(sig.Number, o.Result, context);
            EXPECT_EQ(DescribeChanges(before, TakeSnapshot(work.Path)), "") << context;
            EXPECT_EQ(WritesTo(ReadFileBytes(trace), work.Written()), 3) << context << ": stopped within the block";
            EXPECT_EQ(o.Sanitizer, "") << context;
        }
    }
}

// The signal comes from another process, as a user's kill or a closing
// terminal sends it, while the writes are slowed down.
TEST(Signals, SentFromOutsideInTheMiddleEndTheRunWithinABlock) {
    SKIP_UNLESS_STRACE();
    for (const char* name : {"InPlace", "NewCopy"}) {
        for (const NamedSignal& sig : {Ending[0], Ending[1], Ending[2], Ending[6], Ending[8]}) {
            LargeWork work(name);
            Snapshot before = TakeSnapshot(work.Path);
            std::string trace = work.Dir / "trace";
            FaultRun run = RunOf(work.S, work.Path,
                                 StracePrefix(trace, {work.Written()}, {"trace=writev", "inject=writev:delay_exit=60000"}));
            LogDirectory logs;
            Started started = StartInBackground(run, logs.Path());
            pid_t program = TraceeOf(started.Pid, work.S.Program, 5000);
            ASSERT_GT(program, 0);
            std::string context = std::string(name) + ", " + sig.Name;
            ASSERT_TRUE(WaitForFile(work.Written(), 2 * 32767, 10000)) << context;
            kill(program, sig.Number);
            ProgramResult r = WaitForEnd(started);
            ExpectEndedBy(sig.Number, r, context);
            EXPECT_EQ(DescribeChanges(before, TakeSnapshot(work.Path)), "") << context;
            EXPECT_LE(WritesTo(ReadFileBytes(trace), work.Written()), 4) << context << ": stopped within a block";
        }
    }
}

}  // namespace

namespace {

// A window resized again and again while a batch flushes and renames: every
// call it interrupts is made again, so the batch converts every file.
TEST(Signals, ResizesInATightLoopFailNothing) {
    constexpr int Files = 40;  // four of them large
    TempDir dir;
    std::vector<std::string> args = {"-i", "u"};
    for (int i = 0; i < Files; ++i) {
        std::string name = "f";
        name += std::to_string(i);
        name += ".txt";
        WriteFileBytes(dir / name, SampleText(i % 10 == 0 ? 400000 : 20000));
        args.push_back(name);
    }
    FaultRun run;
    run.Args = args;
    run.Directory = dir.Path();
    LogDirectory logs;
    Started started = StartInBackground(run, logs.Path());
    ASSERT_GT(started.Pid, 0);
    std::atomic<bool> done{false};
    std::thread resizer([&] {
        while (!done) kill(started.Pid, SIGWINCH);
    });
    ProgramResult r = WaitForEnd(started);
    done = true;
    resizer.join();
    unlink(started.OutFile.c_str());
    unlink(started.ErrFile.c_str());
    EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_EQ(r.Signal, 0);
    for (int i = 0; i < Files; ++i) {
        std::string name = "f";
        name += std::to_string(i);
        name += ".txt";
        EXPECT_TRUE(ReadFileBytes(dir / name) == Converted(SampleText(i % 10 == 0 ? 400000 : 20000), 'U')) << name;
    }
    EXPECT_EQ(ListDirectory(dir.Path()).size(), static_cast<size_t>(Files)) << "no scratch file left";
    EXPECT_EQ(TakeSanitizerLogs(logs.Path()), "");
}

}  // namespace
