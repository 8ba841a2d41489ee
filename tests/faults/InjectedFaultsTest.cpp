// Each system call of a pass fails in turn, injected by strace: the first
// call of its kind, then the second, and so on until a run gets through
// with nothing injected. Every run must leave the files either as they were
// or completely converted, and say which.
#include "faults/FaultHarness.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

struct CallFaults {
    const char* Call;
    std::vector<const char*> Errors;
};

const CallFaults Calls[] = {
    {"openat", {"EACCES", "EMFILE"}},
    {"read", {"EIO", "EINTR"}},
    {"write", {"EIO", "ENOSPC", "EINTR"}},
    {"fsync", {"EIO"}},
    {"close", {"EIO"}},
    {"rename", {"EIO", "EXDEV"}},
    {"fchmod", {"EPERM"}},
};

// The line of strace's log for the call it tampered with.
std::string InjectedLine(const std::string& trace) {
    size_t at = trace.find("(INJECTED");
    if (at == std::string::npos) return {};
    size_t start = trace.rfind('\n', at);
    return trace.substr(start == std::string::npos ? 0 : start + 1, trace.find('\n', at) - start - 1);
}

bool Names(const std::string& line, const std::string& path) {
    return line.find("<" + path + ">") != std::string::npos || line.find("\"" + path + "\"") != std::string::npos;
}

struct Work {
    TempDir Dir;
    std::string Path;
    explicit Work(const Scenario& s) : Path(RealPath(Dir.Path()) + "/w") {
        mkdir(Path.c_str(), 0755);
        Plant(s, Path);
    }
};

struct Sweep : ::testing::TestWithParam<std::tuple<std::string, const CallFaults*>> {};

TEST_P(Sweep, EveryCallFailingInTurnLeavesTheFilesWholeOrConverted) {
    SKIP_UNLESS_STRACE();
    const Scenario& s = ScenarioNamed(std::get<0>(GetParam()));
    const CallFaults& call = *std::get<1>(GetParam());
    for (const char* error : call.Errors) {
        bool retried = std::string(error) == "EINTR";  // an interrupted call is made again
        for (int n = 1;; ++n) {
            ASSERT_LT(n, 100) << "injections do not come to an end";
            Work work(s);
            Snapshot before = TakeSnapshot(work.Path);
            std::string trace = work.Dir / "trace";
            std::string inject = "inject=" + std::string(call.Call) + ":error=" + error + ":when=" + std::to_string(n);
            FaultRun run = RunOf(s, work.Path, StracePrefix(trace, TracedPaths(s, work.Path), {inject}));
            Outcome o = RunFault(run);
            o.Trace = ReadFileBytes(trace);
            Snapshot after = TakeSnapshot(work.Path);
            std::string line = InjectedLine(o.Trace);
            std::string context = s.Name + ", " + inject + ": " + line;
            if (InjectedCount(o.Trace) == 0) {
                EXPECT_TRUE(o.Succeeded()) << context << "\n" << o.Result.Out;
                EXPECT_EQ(Judge(s, before, after, o), "") << context;
                break;
            }
            // The test of the target itself: a parameter that does not open is
            // taken for a directory to pick from, so nothing may change.
            bool targetTest = line.find(" openat(") != std::string::npos &&
                              line.find(", \"" + s.Source + "\"") != std::string::npos;
            if (targetTest) {
                EXPECT_EQ(DescribeChanges(before, after), "") << context;
                EXPECT_EQ(o.Sanitizer, "") << context;
                continue;
            }
            EXPECT_EQ(Judge(s, before, after, o), "") << context << "\nout: " << o.Result.Out;
            if (retried) {
                EXPECT_TRUE(o.Succeeded()) << context << "\n" << o.Result.Out;
                continue;
            }
            // A fault in reading the input or in making the new text must not
            // pass for success.
            std::string written = NewTextPath(s, work.Path);
            bool existenceTest = line.find("O_RDWR") != std::string::npos && line.find("O_CREAT") == std::string::npos;
            bool mustFail = std::string(call.Call) == "rename" ||
                            (std::string(call.Call) == "read" && Names(line, work.Path + "/" + s.Source)) ||
                            (Names(line, written) && !existenceTest);
            if (mustFail) {
                EXPECT_FALSE(o.Succeeded()) << context << ": the fault was not noticed";
            }
        }
    }
}

std::vector<std::tuple<std::string, const CallFaults*>> SweepCases() {
    std::vector<std::tuple<std::string, const CallFaults*>> cases;
    for (const Scenario& s : DirectScenarios())
        for (const CallFaults& c : Calls) cases.emplace_back(s.Name, &c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Calls, Sweep, ::testing::ValuesIn(SweepCases()),
                         [](const ::testing::TestParamInfo<Sweep::ParamType>& param) {
                             return std::get<0>(param.param) + "_" + std::get<1>(param.param)->Call;
                         });

// The faults a user meets most, each with the one line it must give.
TEST(InjectedFault, SaysWhatFailed) {
    SKIP_UNLESS_STRACE();
    struct {
        const char* Scenario;
        const char* Inject;
        const char* Out;
        int Status;
    } cases[] = {
        {"InPlace", "inject=read:error=EIO:when=1", "Input file read error\n", 1},
        {"InPlace", "inject=read:error=EIO:when=3", "Input file read error\n", 1},
        {"InPlace", "inject=write:error=ENOSPC:when=2", "Output file write error\n", 1},
        {"InPlace", "inject=write:retval=0:when=1", "Output file write error\n", 1},  // takes nothing: disk full
        {"InPlace", "inject=fsync:error=EIO:when=1", "Output file write error\n", 1},
        {"NewCopy", "inject=write:error=EDQUOT:when=3", "Output file write error\n", 1},
        {"ThirdParameter", "inject=rename:error=EXDEV", "Runtime error 017 at ", 17},
        {"CopyOverOld", "inject=rename:error=EACCES", "Runtime error 005 at ", 5},
    };
    for (auto& c : cases) {
        const Scenario& s = ScenarioNamed(c.Scenario);
        Work work(s);
        Snapshot before = TakeSnapshot(work.Path);
        std::string trace = work.Dir / "trace";
        FaultRun run = RunOf(s, work.Path, StracePrefix(trace, TracedPaths(s, work.Path), {c.Inject}));
        Outcome o = RunFault(run);
        EXPECT_EQ(o.Result.Out.substr(0, std::string(c.Out).size()), c.Out) << c.Scenario << " " << c.Inject;
        EXPECT_EQ(o.Result.ExitCode, c.Status) << c.Scenario << " " << c.Inject;
        EXPECT_EQ(Judge(s, before, TakeSnapshot(work.Path), o), "") << c.Scenario << " " << c.Inject;
    }
}

// SIGKILL cannot be caught: just before the rename the scratch file stays
// behind, holding the whole new text, with the original untouched; just
// after it the output holds the new text and no scratch file is left.
TEST(InjectedFault, KillAroundTheRename) {
    SKIP_UNLESS_STRACE();
    for (const char* name : {"InPlace", "ThirdParameter"}) {
        const Scenario& s = ScenarioNamed(name);
        std::string converted = Converted(s.Files[0].Bytes, s.Mode);
        {
            Work work(s);
            Snapshot before = TakeSnapshot(work.Path);
            std::string trace = work.Dir / "trace";
            FaultRun run = RunOf(s, work.Path, StracePrefix(trace, TracedPaths(s, work.Path), {"inject=rename:signal=SIGKILL"}));
            Outcome o = RunFault(run);
            EXPECT_EQ(o.Result.Signal, SIGKILL) << name;
            Snapshot after = TakeSnapshot(work.Path);
            std::string scratch = NewTextPath(s, work.Path).substr(work.Path.size() + 1);
            ASSERT_TRUE(after.count(scratch)) << name;
            EXPECT_EQ(after[scratch].Bytes, converted) << name << ": the scratch file holds the whole new text";
            EXPECT_EQ(after[scratch].Mode, before.at(s.Output).Mode) << name;
            after.erase(scratch);
            EXPECT_EQ(DescribeChanges(before, after), "") << name;
        }
        {
            // The first call on the output's directory after the rename is the
            // flush of the directory.
            Work work(s);
            Snapshot before = TakeSnapshot(work.Path);
            std::string directory = work.Path;
            size_t slash = s.Output.rfind('/');
            if (slash != std::string::npos) directory += "/" + s.Output.substr(0, slash);
            std::string trace = work.Dir / "trace";
            FaultRun run = RunOf(s, work.Path, StracePrefix(trace, {directory}, {"inject=fsync:signal=SIGKILL:when=1"}));
            Outcome o = RunFault(run);
            EXPECT_EQ(o.Result.Signal, SIGKILL) << name;
            Snapshot expected = before;
            expected[s.Output].Bytes = converted;
            EXPECT_EQ(DescribeChanges(expected, TakeSnapshot(work.Path)), "") << name;
        }
    }
}

// A signal that comes while the rename is under way waits for its end: it
// must not take away the file that has just taken the output's name.
TEST(InjectedFault, SignalDuringTheRenameWaitsForIt) {
    SKIP_UNLESS_STRACE();
    for (const char* signal : {"SIGTERM", "SIGINT", "SIGHUP"}) {
        const Scenario& s = ScenarioNamed("InPlace");
        Work work(s);
        Snapshot before = TakeSnapshot(work.Path);
        std::string trace = work.Dir / "trace";
        FaultRun run = RunOf(s, work.Path, StracePrefix(trace, TracedPaths(s, work.Path), {std::string("inject=rename:signal=") + signal}));
        Outcome o = RunFault(run);
        EXPECT_FALSE(o.Succeeded()) << signal;
        Snapshot expected = before;
        expected[s.Output].Bytes = Converted(s.Files[0].Bytes, s.Mode);
        EXPECT_EQ(DescribeChanges(expected, TakeSnapshot(work.Path)), "") << signal;
        EXPECT_EQ(o.Sanitizer, "") << signal;
    }
}

}  // namespace
