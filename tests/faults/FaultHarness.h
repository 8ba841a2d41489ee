// What the fault cases share: a snapshot of every entry under a directory,
// the reference conversion, runs under strace or as another user, with the
// sanitizers' reports kept apart from the program's own output.
#pragma once

#include "support/ProgramRun.h"
#include "support/Requirements.h"
#include "support/SharedTempDir.h"
#include "support/TmuxTerminal.h"

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// One directory entry, as much of it as a run could change.
struct EntryState {
    char Type = '?';        // f file, d directory, l symlink, p FIFO
    unsigned Mode = 0;      // permission bits
    unsigned Owner = 0;
    std::string Bytes;      // a file's content or a symlink's target
    bool operator==(const EntryState&) const = default;
};

// Every entry under a directory, by its path relative to it.
using Snapshot = std::map<std::string, EntryState>;
Snapshot TakeSnapshot(const std::string& directory);
// The differences, one line each, for a failure message.
std::string DescribeChanges(const Snapshot& before, const Snapshot& after);

// The text as the program must write it in mode U, D or M.
std::string Converted(const std::string& text, char mode);
// Text of the given size, with words over the 32,767-byte chunk edges.
std::string SampleText(size_t size);

// The start of every scratch name; a run under StracePrefix has process id
// 2, so its first scratch file is TracedScratch.
constexpr const char* Scratch = "!0!1!2!3";
constexpr const char* TracedScratch = "!0!1!2!3.2.0";
// The entries of a directory whose names start as a scratch file's.
std::vector<std::string> ScratchEntries(const std::string& directory);

// The program's end, with whatever the sanitizers reported on the side.
struct Outcome {
    ProgramResult Result;
    std::string Sanitizer;
    std::string Trace;  // strace's log, when run under it
    bool Succeeded() const { return Result.ExitCode == 0 && Result.Signal == 0; }
};

struct FaultRun {
    std::string Program = CASECONV_PATH;
    std::vector<std::string> Args;
    std::string Directory;
    std::vector<std::string> Prefix;  // wrappers, outermost first
    std::vector<std::string> Environment;
    std::string Input;
    bool UnderStrace = false;
};

// A temporary directory for the sanitizers' logs, open to every user: a
// run as another user writes there too.
struct LogDirectory : SharedTempDir {
    LogDirectory();
};

// The sanitizer settings, NAME=VALUE, that send their reports to logs in
// logDirectory: RunFault's, and a terminal's for a program started there.
std::vector<std::string> SanitizerSettings(const std::string& logDirectory, bool underStrace);
// What the sanitizers wrote there, taken away.
std::string TakeSanitizerLogs(const std::string& logDirectory);

// Runs it; sanitizer reports go to a log of their own, never to the
// program's standard error, and come back in Outcome::Sanitizer.
Outcome RunFault(const FaultRun& run);

// strace in front of the program: every process followed, its log in
// traceFile, only the system calls that touch one of paths traced and
// counted, and the given -e expressions (inject=...).
std::vector<std::string> StracePrefix(const std::string& traceFile, const std::vector<std::string>& paths,
                                      const std::vector<std::string>& expressions);
// How many system calls strace tampered with.
int InjectedCount(const std::string& trace);
// The line of strace's log for the call of that name it tampered with;
// empty when there is none.
std::string InjectedLine(const std::string& trace, const std::string& call);

// One call of a pass as strace logged it: its name and which call of that
// name it was, counted as strace counts for when=N.
struct TracedCall {
    std::string Name;
    int Occurrence;
    std::string Line;
};
// The line of strace -y names the path: as a descriptor's, as an argument,
// or as a name taken relative to its directory's descriptor.
bool Names(const std::string& line, const std::string& path);

bool IsRoot();
// Runs as a user of no privilege: nobody, when the suite runs as root;
// the suite's own user otherwise.
std::vector<std::string> UnprivilegedPrefix();
uid_t UnprivilegedUid();
// sh -c script as root of a private user and mount namespace, where it may
// mount a file system of its own; the program's words follow as "$@".
std::vector<std::string> PrivateMountPrefix(const std::string& script);
// Gives an entry and all below it to that user; false if one was not given.
[[nodiscard]] bool GiveToUnprivileged(const std::string& path);

// The full physical path of a directory.
std::string RealPath(const std::string& path);

// The messages of a failed run, one plain line each.
bool IsFailureLine(const std::string& out);

// A program started in the background, for a signal from outside.
struct Started {
    pid_t Pid = -1;
    std::string OutFile;
    std::string ErrFile;
};
Started StartInBackground(const FaultRun& run, const std::string& logDirectory);
// Waits for its end; the output read from the files.
ProgramResult WaitForEnd(const Started& started);
// The pid of the program that strace runs, once it runs it (strace starts
// probe processes of its own first).
pid_t TraceeOf(pid_t tracer, const std::string& program, int timeoutMs);

// Blocks until the file exists with at least the given size, or the time
// runs out.
bool WaitForFile(const std::string& path, long long minimumSize, int timeoutMs);

// The program is in that system call on a descriptor of path (its first
// argument), not in one of the loader's or the sanitizers' own.
bool InCallOn(pid_t program, int call, const std::string& path);

// One run of a program over a small tree of files: what it converts, where
// the result must go.
struct PlantedFile {
    std::string Path;
    std::string Bytes;
    unsigned Mode;
};

struct Scenario {
    std::string Name;
    std::string Program;
    std::vector<std::string> Args;
    char Mode;
    std::string Source;  // relative to the work directory
    std::string Output;  // where the converted text must end up
    std::vector<std::string> Directories;
    std::vector<PlantedFile> Files;
};

// The direct runs the fault cases are made on: in place, a new copy, a copy
// over an existing file, the third parameter, mixcase.
const std::vector<Scenario>& DirectScenarios();
const Scenario& ScenarioNamed(const std::string& name);
void Plant(const Scenario& scenario, const std::string& work);
// The scenario planted in "w" of a fresh temporary directory, under its
// physical path (as strace names the descriptors); traces and logs go in
// the directory beside it.
struct PlantedWork {
    TempDir Dir;
    std::string Path;
    explicit PlantedWork(const Scenario& scenario);
};
// Every path of the scenario, absolute and as the program names it, so
// that strace follows the calls on them and no others.
std::vector<std::string> TracedPaths(const Scenario& scenario, const std::string& work);

// Where the scenario's new text is written before it has the output's
// name, under StracePrefix: the scratch file beside the output, whether the
// output exists or not; relative to the work directory, and in it.
std::string NewTextName(const Scenario& scenario);
std::string NewTextPath(const Scenario& scenario, const std::string& work);

// The scenario's run in the work directory; under strace with the prefix
// when one is given.
FaultRun RunOf(const Scenario& scenario, const std::string& work, std::vector<std::string> stracePrefix = {});

// The calls of a log of strace -f -y, from the first that touches the
// scenario's input on: what comes before cannot harm a file.
std::vector<TracedCall> CallsAfterTheInputOpens(const std::string& trace, const std::string& work,
                                                const Scenario& s);

// The files as a complete conversion leaves them: the output holds the
// source's new text, with the old file's mode and owner, or, where there
// was none, the ones the new file was given (its source's, less the umask).
Snapshot CompletedSnapshot(const Scenario& scenario, const Snapshot& before, const Snapshot& after);

// Judges one run: either the output is completely converted and nothing
// else changed, or nothing at all changed and the program said so in one
// line with a matching non-zero status, and standard error named the file
// and the reason in one line. Empty when the run held.
std::string Judge(const Scenario& scenario, const Snapshot& before, const Snapshot& after, const Outcome& outcome);

// The title the terminal took (a program could set it with OSC 0).
std::string TerminalTitle(TmuxTerminal& terminal);

// Explains the first byte sequence in terminal output that the programs'
// renderer never sends (OSC, DCS, BEL, C1 controls, other CSI); empty when
// there is none.
std::string ForeignControl(const std::string& raw);
