// Each system call of a pass fails in turn, injected by strace: the first
// call of its kind, then the second, and so on until a run gets through
// with nothing injected. Every run must leave the files either as they were
// or completely converted, and say which. The calls are the ones a clean
// pass makes, as strace shows them, and a fixed list besides, so a call the
// program takes up later is swept without a word here. SIGKILL at each call
// in turn completes the sweep.
#include "faults/FaultHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The errors injected into each call; any other call fails with EIO.
struct CallErrors {
    const char* Call;
    std::vector<const char*> Errors;
};

const CallErrors Errors[] = {
    {"openat", {"EACCES", "EMFILE"}},
    {"read", {"EIO", "EINTR"}},
    {"readv", {"EIO", "EINTR"}},
    {"write", {"EIO", "ENOSPC", "EINTR"}},
    {"writev", {"EIO", "ENOSPC", "EINTR"}},
    {"fsync", {"EIO"}},
    {"close", {"EIO"}},
    {"rename", {"EIO", "EXDEV"}},
    // EINVAL: a file system that cannot rename without replacing.
    {"renameat2", {"EIO", "EXDEV", "EINVAL"}},
    {"linkat", {"EIO", "EEXIST"}},
    {"fchmod", {"EPERM"}},
    {"fchown", {"EPERM"}},
    {"fgetxattr", {"EOPNOTSUPP", "EIO"}},
    {"flistxattr", {"EOPNOTSUPP", "EIO"}},
    {"fsetxattr", {"EOPNOTSUPP", "EIO"}},
    {"fremovexattr", {"EIO"}},
};

std::vector<std::string> ErrorsFor(const std::string& call) {
    for (const CallErrors& c : Errors)
        if (call == c.Call) return {c.Errors.begin(), c.Errors.end()};
    return {"EIO"};
}

// Swept even when the clean pass below does not show them (strace could
// not say, or another host's pass makes them).
const char* const FixedCalls[] = {"openat",     "newfstatat", "lseek",      "read",      "readv",       "write",
                                  "writev",     "fsync",      "fchown",     "fchmod",    "close",       "rename",
                                  "renameat",   "renameat2",  "link",       "linkat",    "unlink",      "unlinkat",
                                  "readlinkat", "fgetxattr",  "flistxattr", "fsetxattr", "fremovexattr"};

// The test of the target itself, the calls before the input is opened a
// second time (the walk to its directory among them, made before the input
// is first named): a parameter that does not open, or is no regular file,
// is taken for a directory to pick from.
bool InTargetTest(const std::vector<TracedCall>& pass, const std::string& call, int n, const Scenario& s) {
    size_t slash = s.Source.rfind('/');
    // Opened relative to its directory's descriptor: "<.../dir>, \"name\"".
    std::string inItsDirectory = "\"" + s.Source + "\"";
    if (slash != std::string::npos) {
        inItsDirectory = "/";
        inItsDirectory += s.Source.substr(0, slash);
        inItsDirectory += ">, \"";
        inItsDirectory += s.Source.substr(slash + 1);
        inItsDirectory += "\"";
    }
    int opens = 0;
    for (const TracedCall& t : pass) {
        if (t.Name == "openat" && (t.Line.find("\"" + s.Source + "\"") != std::string::npos ||
                                   t.Line.find("/" + s.Source + "\"") != std::string::npos ||
                                   t.Line.find(inItsDirectory) != std::string::npos))
            ++opens;
        if (opens >= 2) return false;
        if (t.Name == call && t.Occurrence >= n) return true;
    }
    return false;
}

// A scenario, as the host's file system can place its output: with
// renameat2's RENAME_NOREPLACE, or without it, by a hard link.
struct SweepCase {
    const char* Scenario;
    bool NoRenameNoReplace;
    std::vector<std::string> Base() const {
        if (NoRenameNoReplace) return {"inject=renameat2:error=EINVAL"};
        return {};
    }
};

void PrintTo(const SweepCase& c, std::ostream* out) {
    *out << c.Scenario << (c.NoRenameNoReplace ? ", without RENAME_NOREPLACE" : "");
}

const SweepCase SweepCases[] = {
    {"InPlace", false},        {"NewCopy", false}, {"NewCopy", true}, {"CopyOverOld", false},
    {"ThirdParameter", false}, {"Mixcase", false},
};

std::string SweepCaseName(const ::testing::TestParamInfo<SweepCase>& info) {
    return std::string(info.param.Scenario) + (info.param.NoRenameNoReplace ? "_WithoutRenameNoReplace" : "");
}

// The calls of a clean pass of the case, with strace's expressions.
std::vector<TracedCall> CleanPass(const SweepCase& c) {
    const Scenario& s = ScenarioNamed(c.Scenario);
    PlantedWork work(s);
    std::string trace = work.Dir / "trace";
    FaultRun run = RunOf(s, work.Path, StracePrefix(trace, TracedPaths(s, work.Path), c.Base()));
    Outcome o = RunFault(run);
    EXPECT_TRUE(o.Succeeded()) << "the clean pass: " << o.Result.Out;
    return CallsAfterTheInputOpens(ReadFileBytes(trace), work.Path, s);
}

struct Sweep : ::testing::TestWithParam<SweepCase> {};

// Every call the clean pass makes, and the fixed list besides, fails with
// each of its errors at its first, second, ... call until a run gets
// through with nothing injected.
TEST_P(Sweep, EveryCallFailingInTurnLeavesTheFilesWholeOrConverted) {
    SKIP_UNLESS_STRACE();
    const SweepCase& c = GetParam();
    const Scenario& s = ScenarioNamed(c.Scenario);
    std::vector<std::string> calls(std::begin(FixedCalls), std::end(FixedCalls));
    std::vector<TracedCall> pass = CleanPass(c);
    for (const TracedCall& t : pass)
        if (std::find(calls.begin(), calls.end(), t.Name) == calls.end()) calls.push_back(t.Name);
    for (const std::string& call : calls) {
        if (c.NoRenameNoReplace && call == "renameat2") continue;  // always refused here
        for (const std::string& error : ErrorsFor(call)) {
            bool retried = error == "EINTR";  // an interrupted call is made again
            bool fallback = call == "renameat2" && error == "EINVAL";  // a hard link instead
            for (int n = 1;; ++n) {
                ASSERT_LT(n, 100) << "injections do not come to an end";
                PlantedWork work(s);
                Snapshot before = TakeSnapshot(work.Path);
                std::string trace = work.Dir / "trace";
                std::vector<std::string> expressions = c.Base();
                std::string inject = "inject=" + call + ":error=" + error + ":when=" + std::to_string(n);
                expressions.push_back(inject);
                FaultRun run = RunOf(s, work.Path, StracePrefix(trace, TracedPaths(s, work.Path), expressions));
                Outcome o = RunFault(run);
                o.Trace = ReadFileBytes(trace);
                Snapshot after = TakeSnapshot(work.Path);
                std::string line = InjectedLine(o.Trace, call);
                std::string context = s.Name + ", " + inject + ": " + line;
                if (line.empty()) {
                    EXPECT_TRUE(o.Succeeded()) << context << "\n" << o.Result.Out;
                    EXPECT_EQ(Judge(s, before, after, o), "") << context;
                    break;
                }
                // A fault in the test of the target: the target is taken for
                // a directory, which is not there, and nothing changes; or
                // the fault did no harm and the file is converted.
                if (InTargetTest(pass, call, n, s)) {
                    if (after != before) {
                        EXPECT_EQ(Judge(s, before, after, o), "") << context;
                    }
                    EXPECT_EQ(o.Sanitizer, "") << context;
                    continue;
                }
                // After the hard link the scratch name cannot be taken away:
                // it is a second name of the whole new text.
                std::string scratch = NewTextName(s);
                if (call == "unlinkat" && o.Succeeded() && after.count(scratch) &&
                    after[scratch].Bytes == Converted(s.Files[0].Bytes, s.Mode))
                    after.erase(scratch);
                // The directory's flush fails after the rename: the file is
                // converted, but not for good, and the run says so.
                std::string output = work.Path + "/" + s.Output;
                std::string directoryFlush = "<";
                directoryFlush += output.substr(0, output.rfind('/'));
                directoryFlush += ">)";
                if (call == "fsync" && line.find(directoryFlush) != std::string::npos) {
                    EXPECT_FALSE(o.Succeeded()) << context << ": the directory's flush failed unsaid";
                    EXPECT_EQ(DescribeChanges(CompletedSnapshot(s, before, after), after), "") << context;
                    EXPECT_EQ(o.Result.Out, "Output file write error\n") << context;
                    continue;
                }
                EXPECT_EQ(Judge(s, before, after, o), "") << context << "\nout: " << o.Result.Out;
                if (retried || fallback) {
                    EXPECT_TRUE(o.Succeeded()) << context << "\n" << o.Result.Out;
                    continue;
                }
                // A fault in reading the input, in making the new text or in
                // giving it the output's name must not pass for success. The
                // owner is taken only where permitted.
                std::string written = NewTextPath(s, work.Path);
                bool existenceTest = line.find("O_RDWR") != std::string::npos && line.find("O_CREAT") == std::string::npos;
                bool placing = call == "rename" || call == "renameat" || call == "renameat2" || call == "linkat";
                bool optional = call == "fchown" || call.find("xattr") != std::string::npos || call == "unlinkat";
                bool mustFail = placing || ((call == "read" || call == "readv") && Names(line, work.Path + "/" + s.Source)) ||
                                (Names(line, written) && !existenceTest && !optional);
                if (mustFail) {
                    EXPECT_FALSE(o.Succeeded()) << context << ": the fault was not noticed";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, Sweep, ::testing::ValuesIn(SweepCases), SweepCaseName);

// SIGKILL, which nothing can catch, at each call of a pass in turn: the
// output's name holds exactly the old text or exactly the new one. A scratch
// file may be left, holding the new text or the start of it, or the old
// file after the two names were swapped.
struct KillSweep : ::testing::TestWithParam<SweepCase> {};

TEST_P(KillSweep, KilledAtAnyCallTheOutputIsOldOrNew) {
    SKIP_UNLESS_STRACE();
    const SweepCase& c = GetParam();
    const Scenario& s = ScenarioNamed(c.Scenario);
    std::vector<TracedCall> calls = CleanPass(c);
    ASSERT_FALSE(calls.empty()) << "strace showed no call of the pass";
    const std::string converted = Converted(s.Files[0].Bytes, s.Mode);
    for (const TracedCall& call : calls) {
        PlantedWork work(s);
        Snapshot before = TakeSnapshot(work.Path);
        std::string trace = work.Dir / "trace";
        std::vector<std::string> expressions = c.Base();
        std::string inject = "inject=" + call.Name + ":signal=SIGKILL:when=" + std::to_string(call.Occurrence);
        expressions.push_back(inject);
        FaultRun run = RunOf(s, work.Path, StracePrefix(trace, TracedPaths(s, work.Path), expressions));
        Outcome o = RunFault(run);
        std::string context = s.Name + ", " + inject + " at " + call.Line;
        EXPECT_EQ(o.Result.Signal, SIGKILL) << context << "\n" << o.Result.Out;
        Snapshot after = TakeSnapshot(work.Path);
        std::string scratch = NewTextName(s);
        auto out = after.find(s.Output);
        bool renamed = out != after.end() && out->second.Bytes == converted;
        if (after.count(scratch)) {
            // The new text or its start; or, just after the swap of the two
            // names, the old file whole under the scratch name.
            const std::string& left = after[scratch].Bytes;
            bool swapped = renamed && before.count(s.Output) && after[scratch] == before.at(s.Output);
            EXPECT_TRUE(after[scratch].Type == 'f' && (swapped || converted.compare(0, left.size(), left) == 0))
                << context << ": the scratch file holds " << left.size() << " bytes that are not the new text's start";
            after.erase(scratch);
        }
        // Renamed: the files as a complete conversion leaves them; else as
        // they were.
        Snapshot expected = renamed ? CompletedSnapshot(s, before, after) : before;
        EXPECT_EQ(DescribeChanges(expected, after), "") << context;
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, KillSweep, ::testing::ValuesIn(SweepCases), SweepCaseName);

}  // namespace
