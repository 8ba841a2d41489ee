// Each system call of a pass fails in turn, injected by strace: the first
// call of its kind, then the second, and so on until a run gets through
// with nothing injected. Every run must leave the files either as they were
// or completely converted, and say which. The calls are the ones a clean
// pass makes, as strace shows them, and a fixed list besides, so a call the
// program takes up later is swept without a word here. SIGKILL at each call
// in turn, and a file that appears at the output's name at the last moment,
// complete the faults a pass can meet.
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
    {"write", {"EIO", "ENOSPC", "EINTR"}},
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
const char* const FixedCalls[] = {"openat",   "newfstatat", "lseek",      "read",      "write",        "fsync",
                                  "fchown",   "fchmod",     "close",      "rename",    "renameat",     "renameat2",
                                  "link",     "linkat",     "unlink",     "unlinkat",  "readlinkat",   "fgetxattr",
                                  "flistxattr", "fsetxattr", "fremovexattr"};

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
                bool mustFail = placing || (call == "read" && Names(line, work.Path + "/" + s.Source)) ||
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

// A file that appears at the name of a new output while the pass is about
// to give its new text that name (another program's, a user's) stays as it
// is: the new text is never put in its place.
TEST(InjectedFault, FileAppearingAtANewOutputsNameJustBeforeTheRenameStays) {
    SKIP_UNLESS_STRACE();
    struct {
        const char* Call;  // the call that gives the new text its name
        std::vector<std::string> Base;
    } ways[] = {
        {"renameat2", {}},
        {"linkat", {"inject=renameat2:error=EINVAL"}},
    };
    const Scenario& s = ScenarioNamed("NewCopy");
    for (auto& way : ways) {
        bool tried = false;
        for (int delayMs : {500, 4000, 16000}) {
            PlantedWork work(s);
            LogDirectory logs;
            Snapshot before = TakeSnapshot(work.Path);
            std::vector<std::string> expressions = way.Base;
            expressions.push_back("inject=" + std::string(way.Call) + ":delay_enter=" + std::to_string(delayMs * 1000));
            FaultRun run = RunOf(s, work.Path, StracePrefix("/dev/null", TracedPaths(s, work.Path), expressions));
            Started started = StartInBackground(run, logs.Path());
            pid_t program = TraceeOf(started.Pid, s.Program, 10000);
            ASSERT_GT(program, 0) << way.Call;
            // Held by strace at the entry of the call: the file appears then.
            std::string number = std::to_string(std::string(way.Call) == "linkat" ? SYS_linkat : SYS_renameat2) + " ";
            std::string syscall = "/proc/" + std::to_string(program) + "/syscall";
            auto inCall = [&] { return ReadFileBytes(syscall).rfind(number, 0) == 0; };
            for (int waited = 0; !inCall() && waited < 20000; ++waited) usleep(1000);
            ASSERT_TRUE(inCall()) << way.Call << ": the pass never came to it";
            std::string output = work.Path + "/" + s.Output;
            int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0) << way.Call << ": the output's name was taken already";
            ASSERT_EQ(write(fd, "planted", 7), 7);
            close(fd);
            bool inTime = inCall();  // still held: the file was there before the call
            ProgramResult r = WaitForEnd(started);
            unlink(started.OutFile.c_str());
            unlink(started.ErrFile.c_str());
            if (!inTime) continue;  // too late on a busy machine: again, held longer
            std::string context = std::string(way.Call) + ": " + r.Out;
            EXPECT_TRUE(IsFailureLine(r.Out)) << context;
            EXPECT_EQ(r.Out.rfind("Runtime error 080 at ", 0), 0u) << context << ": the name is taken";
            EXPECT_EQ(r.ExitCode, 80) << context;
            Snapshot after = TakeSnapshot(work.Path);
            EXPECT_EQ(after.count(s.Output) ? after[s.Output].Bytes : "(gone)", "planted") << context;
            after.erase(s.Output);
            EXPECT_EQ(DescribeChanges(before, after), "") << context;
            EXPECT_EQ(TakeSanitizerLogs(logs.Path()), "") << context;
            tried = true;
            break;
        }
        EXPECT_TRUE(tried) << way.Call << ": the file never appeared while the call was held";
    }
}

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
        {"ThirdParameter", "inject=renameat2:error=EXDEV", "Runtime error 017 at ", 17},
        {"CopyOverOld", "inject=renameat2:error=EACCES", "Runtime error 005 at ", 5},
        {"NewCopy", "inject=renameat2:error=EACCES", "Runtime error 005 at ", 5},
        // The input not put back at its start after its size is learnt.
        {"InPlace", "inject=lseek:error=EIO:when=2", "Input file read error\n", 1},
    };
    for (auto& c : cases) {
        const Scenario& s = ScenarioNamed(c.Scenario);
        PlantedWork work(s);
        Snapshot before = TakeSnapshot(work.Path);
        std::string trace = work.Dir / "trace";
        FaultRun run = RunOf(s, work.Path, StracePrefix(trace, TracedPaths(s, work.Path), {c.Inject}));
        Outcome o = RunFault(run);
        EXPECT_EQ(o.Result.Out.substr(0, std::string(c.Out).size()), c.Out) << c.Scenario << " " << c.Inject;
        EXPECT_EQ(o.Result.ExitCode, c.Status) << c.Scenario << " " << c.Inject;
        EXPECT_EQ(Judge(s, before, TakeSnapshot(work.Path), o), "") << c.Scenario << " " << c.Inject;
    }
}

// A read that ends before the size the input had when it opened (the file
// cut meanwhile, or a read that lies) is a change, never a shorter file:
// in place, into a copy, in the batch, in a sparse file's data, and never
// a silent end of the text on standard output.
TEST(InjectedFault, AReadEndingEarlyIsAChangeNotAShorterText) {
    SKIP_UNLESS_STRACE();
    const std::string text = SampleText(70000);
    const std::vector<Scenario> forms = {
        ScenarioNamed("InPlace"),
        ScenarioNamed("NewCopy"),
        {"Batch", CASECONV_PATH, {"-i", "u", "a.txt"}, 'U', "a.txt", "a.txt", {}, {{"a.txt", text, 0640}}},
        {"Sparse", CASECONV_PATH, {"u", "a.txt"}, 'U', "a.txt", "a.txt", {}, {{"a.txt", text, 0640}}},
        {"ToStandardOutput", CASECONV_PATH, {"u", "a.txt", "-"}, 'U', "a.txt", "-", {}, {{"a.txt", text, 0640}}},
    };
    for (const Scenario& s : forms) {
        PlantedWork work(s);
        if (s.Name == "Sparse") {
            // Its data, a hole of 1 MiB, and its data again.
            ASSERT_EQ(truncate((work.Path + "/a.txt").c_str(), 70000 + (1 << 20)), 0);
            FILE* f = std::fopen((work.Path + "/a.txt").c_str(), "r+");
            ASSERT_NE(f, nullptr);
            std::fseek(f, 0, SEEK_END);
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        Snapshot before = TakeSnapshot(work.Path);
        FaultRun run = RunOf(s, work.Path,
                             StracePrefix(work.Dir / "trace", TracedPaths(s, work.Path), {"inject=read:retval=0:when=2"}));
        Outcome o = RunFault(run);
        EXPECT_EQ(o.Result.ExitCode, 1) << s.Name;
        std::string line = "caseconv: " + s.Source + ": changed by another program meanwhile, left as it is\n";
        // Standard output has the text read so far; the message goes beside the line.
        if (s.Name == "ToStandardOutput") {
            EXPECT_EQ(o.Result.Err, "Input file read error\n" + line);
        } else {
            EXPECT_EQ(o.Result.Out, s.Name == "Batch" ? "" : "Input file read error\n") << s.Name;
            EXPECT_EQ(o.Result.Err, line) << s.Name;
        }
        EXPECT_EQ(DescribeChanges(before, TakeSnapshot(work.Path)), "") << s.Name;
        EXPECT_EQ(o.Sanitizer, "") << s.Name;
    }
}

// An interrupted close of the new text comes after its flush: the host has
// let the descriptor go, and the pass goes on to give the text its name.
TEST(InjectedFault, InterruptedCloseOfTheNewTextIsNoFailure) {
    SKIP_UNLESS_STRACE();
    for (const char* name : {"InPlace", "NewCopy"}) {
        const Scenario& s = ScenarioNamed(name);
        PlantedWork work(s);
        Snapshot before = TakeSnapshot(work.Path);
        std::string trace = work.Dir / "trace";
        FaultRun run = RunOf(s, work.Path, StracePrefix(trace, {NewTextPath(s, work.Path)}, {"inject=close:error=EINTR"}));
        Outcome o = RunFault(run);
        EXPECT_NE(InjectedLine(ReadFileBytes(trace), "close"), "") << name << ": the close was never interrupted";
        EXPECT_TRUE(o.Succeeded()) << name << ": " << o.Result.Out;
        EXPECT_EQ(Judge(s, before, TakeSnapshot(work.Path), o), "") << name;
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
            PlantedWork work(s);
            Snapshot before = TakeSnapshot(work.Path);
            std::string trace = work.Dir / "trace";
            FaultRun run = RunOf(s, work.Path, StracePrefix(trace, TracedPaths(s, work.Path), {"inject=renameat2:signal=SIGKILL"}));
            Outcome o = RunFault(run);
            EXPECT_EQ(o.Result.Signal, SIGKILL) << name;
            Snapshot after = TakeSnapshot(work.Path);
            std::string scratch = NewTextName(s);
            ASSERT_TRUE(after.count(scratch)) << name;
            EXPECT_EQ(after[scratch].Bytes, converted) << name << ": the scratch file holds the whole new text";
            EXPECT_EQ(after[scratch].Mode, before.at(s.Output).Mode) << name;
            after.erase(scratch);
            EXPECT_EQ(DescribeChanges(before, after), "") << name;
        }
        {
            // The first call on the output's directory after the rename is the
            // flush of the directory.
            PlantedWork work(s);
            Snapshot before = TakeSnapshot(work.Path);
            std::string directory = work.Path;
            size_t slash = s.Output.rfind('/');
            if (slash != std::string::npos) directory.append("/").append(s.Output, 0, slash);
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
        PlantedWork work(s);
        Snapshot before = TakeSnapshot(work.Path);
        std::string trace = work.Dir / "trace";
        FaultRun run = RunOf(s, work.Path, StracePrefix(trace, TracedPaths(s, work.Path), {std::string("inject=renameat2:signal=") + signal}));
        Outcome o = RunFault(run);
        EXPECT_FALSE(o.Succeeded()) << signal;
        Snapshot expected = before;
        expected[s.Output].Bytes = Converted(s.Files[0].Bytes, s.Mode);
        EXPECT_EQ(DescribeChanges(expected, TakeSnapshot(work.Path)), "") << signal;
        EXPECT_EQ(o.Sanitizer, "") << signal;
    }
}

}  // namespace

namespace {

// The position in a trace of the first call of one of those names on the
// scenario's new text, named by its full path or as the program names it;
// -1 when there is none.
int CallPosition(const std::vector<TracedCall>& calls, const std::vector<std::string>& names, const Scenario& s,
                 const std::string& work) {
    for (size_t i = 0; i < calls.size(); ++i)
        if (std::find(names.begin(), names.end(), calls[i].Name) != names.end() &&
            (Names(calls[i].Line, NewTextPath(s, work)) || Names(calls[i].Line, NewTextName(s))))
            return static_cast<int>(i);
    return -1;
}

// A power cut at any moment leaves the output's name with the old text or
// the whole new text: the new text is on the disk before it takes the name,
// and the directory after it, for a new output as for a replaced one.
TEST(InjectedFault, TheNewTextIsFlushedBeforeItTakesItsNameAndTheDirectoryAfter) {
    SKIP_UNLESS_STRACE();
    const std::string text = SampleText(40000);
    struct {
        Scenario Form;
        bool NoRenameNoReplace;
        bool Filter;  // the text comes on standard input
    } forms[] = {
        {ScenarioNamed("InPlace"), false, false},
        {ScenarioNamed("ThirdParameter"), false, false},
        {{"NewOutput", CASECONV_PATH, {"u", "a.txt", "new.txt"}, 'U', "a.txt", "new.txt", {}, {{"a.txt", text, 0644}}},
         false, false},
        {ScenarioNamed("NewCopy"), false, false},
        {ScenarioNamed("NewCopy"), true, false},
        {ScenarioNamed("CopyOverOld"), false, false},
        // Its calls on files begin with the scratch file's.
        {{"Filter", CASECONV_PATH, {"d", "-", "out.txt"}, 'D', TracedScratch, "out.txt", {}, {}}, false, true},
    };
    for (auto& f : forms) {
        const Scenario& s = f.Form;
        std::string context = s.Name + (f.NoRenameNoReplace ? ", without RENAME_NOREPLACE" : "");
        PlantedWork work(s);
        std::string trace = work.Dir / "trace";
        std::vector<std::string> expressions;
        if (f.NoRenameNoReplace) expressions.push_back("inject=renameat2:error=EINVAL");
        FaultRun run = RunOf(s, work.Path, StracePrefix(trace, TracedPaths(s, work.Path), expressions));
        if (f.Filter) run.Input = text;
        Outcome o = RunFault(run);
        ASSERT_TRUE(o.Succeeded()) << context << ": " << o.Result.Out;
        EXPECT_EQ(ReadFileBytes(work.Path + "/" + s.Output),
                  Converted(f.Filter ? text : s.Files[0].Bytes, s.Mode)) << context;
        std::vector<TracedCall> calls = CallsAfterTheInputOpens(ReadFileBytes(trace), work.Path, s);
        std::string newText = NewTextPath(s, work.Path);
        std::string directory = newText.substr(0, newText.rfind('/'));
        int flushed = CallPosition(calls, {"fsync", "fdatasync"}, s, work.Path);
        int placed = CallPosition(calls, {"rename", "renameat", "renameat2", "linkat"}, s, work.Path);
        if (f.NoRenameNoReplace) placed = CallPosition(calls, {"linkat"}, s, work.Path);
        int directoryFlushed = -1;
        for (size_t i = placed < 0 ? calls.size() : static_cast<size_t>(placed); i < calls.size(); ++i)
            if (calls[i].Name == "fsync" && calls[i].Line.find("<" + directory + ">)") != std::string::npos) {
                directoryFlushed = static_cast<int>(i);
                break;
            }
        ASSERT_GE(placed, 0) << context << ": the new text never took the output's name";
        EXPECT_GE(flushed, 0) << context << ": the new text was never flushed";
        EXPECT_LT(flushed, placed) << context << ": the new text took its name before it was flushed";
        EXPECT_GT(directoryFlushed, placed) << context << ": the directory was not flushed after the name was given";
    }
}

}  // namespace
