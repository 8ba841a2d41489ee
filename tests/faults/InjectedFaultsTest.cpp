// Single faults injected by strace at chosen moments of a pass: a file that
// appears at the output's name at the last moment, what a failure's line
// says, a read that ends early, an interrupted close, a kill or a signal
// around the rename, and the order of the flushes before and after it.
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
        {"InPlace", "inject=readv:error=EIO:when=1", "Input file read error\n", 1},
        {"InPlace", "inject=readv:error=EIO:when=3", "Input file read error\n", 1},
        {"InPlace", "inject=writev:error=ENOSPC:when=2", "Output file write error\n", 1},
        {"InPlace", "inject=writev:retval=0:when=1", "Output file write error\n", 1},  // takes nothing: disk full
        {"InPlace", "inject=fsync:error=EIO:when=1", "Output file write error\n", 1},
        {"NewCopy", "inject=writev:error=EDQUOT:when=3", "Output file write error\n", 1},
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
    const std::string text = SampleText(300000);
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
            ASSERT_EQ(truncate((work.Path + "/a.txt").c_str(), 300000 + (1 << 20)), 0);
            FILE* f = std::fopen((work.Path + "/a.txt").c_str(), "r+");
            ASSERT_NE(f, nullptr);
            std::fseek(f, 0, SEEK_END);
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        Snapshot before = TakeSnapshot(work.Path);
        FaultRun run = RunOf(s, work.Path,
                             StracePrefix(work.Dir / "trace", TracedPaths(s, work.Path), {"inject=readv:retval=0:when=2"}));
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
