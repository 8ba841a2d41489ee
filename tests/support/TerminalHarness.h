// What the two real terminals of the end-to-end tests (TmuxTerminal,
// XtermTerminal) share: the children they start, and the scratch directory
// in which the shell script the program runs under inside the terminal
// records the terminal's modes (`stty -g`) just before the program starts
// and just after it ends, the program's process id and its exit status (a
// code, or 128 + the signal that ended it).
#pragma once

#include "support/ProgramRun.h"

#include <sys/types.h>

#include <string>
#include <vector>

// The test's environment without the names given, and with the pairs added.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& drop, const std::vector<std::string>& add);

// Starts argv with standard input from /dev/null, standard output to outFd
// (or /dev/null) and standard error appended to errPath (or the test's
// own, when empty); closeFd, if any, is closed in the child. Its pid, or
// -1. The child starts with every signal as from a shell and ends with the
// test: a test killed by its timeout leaves no server behind.
pid_t SpawnChild(const std::vector<std::string>& argv, std::vector<std::string> env, int outFd,
                 const std::string& errPath, int closeFd = -1);
// Runs argv to its end as SpawnChild starts it, its standard output into
// output when one is given; its exit status, or -1.
int RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string* output,
             const std::string& errPath);
// Ends a child: SIGTERM, then SIGKILL when it lingers.
void EndChild(pid_t pid);

class TerminalHarness {
public:
    TerminalHarness(const TerminalHarness&) = delete;
    TerminalHarness& operator=(const TerminalHarness&) = delete;

    // `stty -g` of the terminal just before the program started, and just
    // after it ended (waits for the end).
    std::string SttyBefore();
    std::string SttyAfter(int timeoutMs = 5000);
    int ProgramPid() const { return Pid; }
    // Waits for the program's end; its status as a shell reports it.
    bool WaitExit(int timeoutMs = 5000);
    int ExitStatus(int timeoutMs = 5000);

    const std::string& Directory() const { return Dir; }

protected:
    TerminalHarness() = default;
    explicit TerminalHarness(const std::string& under) : Scratch(under) {}
    // The script may still write its last records after the terminal went
    // (a hang-up takes a moment to arrive): the directory goes only once
    // the script has.
    ~TerminalHarness();

    std::string Path(const char* name) const { return Dir + "/" + name; }
    // A line of shell: command's output into the scratch file name, which
    // appears only once it is whole.
    std::string Recorded(const std::string& command, const char* name) const;
    // The lines of the script that runs program.sh (which must begin with
    // Recorded("echo $$", "pid") and then exec the program): the modes
    // before, the program, its status and the modes after; first of all
    // the script's own process id. Ctrl-C and Ctrl-\ end the program alone.
    std::string RunLines() const;
    // Waits for the program's process id; false when none came in time.
    bool TakePid(int timeoutMs);

    TempDir Scratch;
    std::string Dir = Scratch.Path();
    int Pid = -1;
};
