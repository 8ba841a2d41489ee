// Runs a program of the project as a process, the way a user's shell would,
// in a temporary directory of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ProgramResult {
    int ExitCode = -1;      // the status, or -1 when killed by a signal
    int Signal = 0;         // the signal that ended it, if any
    std::string Out;        // standard output
    std::string Err;        // standard error
};

struct ProgramOptions {
    std::string Directory;              // the working directory
    std::string Input;                  // standard input's bytes
    bool CloseInput = false;            // no standard input at all
    std::vector<std::string> Prefix;    // e.g. {"strace", "-f", ...} before the program
    std::vector<std::string> Environment;  // extra NAME=VALUE pairs
};

// In a child after fork: sets the extra environment and becomes the
// program named by words[0] with the rest as its arguments.
[[noreturn]] void ExecWords(std::vector<std::string>& words, std::vector<std::string>& environment);

ProgramResult RunProgramProcess(const std::string& program, const std::vector<std::string>& args,
                                const ProgramOptions& options);

// Another program running beside the test (a watcher, a FUSE daemon),
// its standard output and error into the files named, its input empty.
// The process id, or -1 when it could not be started.
int StartBeside(std::vector<std::string> words, const std::string& outFile, const std::string& errFile);
// Sends sig (none when 0) and waits for the process to end: its status as
// waitpid gives it, or -1.
int EndBeside(int pid, int sig);

// A fresh directory under the system's temporary directory ($TMPDIR, else
// /tmp) or under the one given, removed with all in it by the destructor.
// One that cannot be made ends the test program at once, with the reason:
// a test never goes on with a directory of no name.
class TempDir {
public:
    TempDir();
    explicit TempDir(const std::string& under);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return Path_; }
    std::string operator/(const std::string& name) const { return Path_ + "/" + name; }
    // Removes an entry and all below it, when it lies inside this directory.
    // Empty when it is gone, else why not.
    std::string Remove(const std::string& path) const;

private:
    std::string Path_;
};

// Quotes a word for the shell.
std::string ShellQuote(const std::string& word);

std::string ReadFileBytes(const std::string& path);
// The whole file into text; false, text as it was, when it cannot be opened.
bool ReadFileInto(const std::string& path, std::string& text);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// Asks done() until it says yes, pauseMs apart; false when the time ran
// out first.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs, int pauseMs = 10);
// Waits until path exists; false when the time ran out.
bool WaitForPath(const std::string& path, int timeoutMs);
// The short wait between two looks at something that is still changing.
void Pause(int ms);
// A process's state as /proc shows it ('R', 'S', 'T' stopped, 'Z' a
// zombie...), '\0' when there is no such process.
char ProcessState(int pid);
// Waits until a process has ended, whoever its parent: gone, or a zombie
// no one has reaped yet.
bool WaitProcessGone(int pid, int timeoutMs);
// Without the newlines, spaces and carriage returns at its end.
std::string TrimmedEnd(std::string text);
// How many times what stands in text, overlaps counted.
size_t Occurrences(const std::string& text, const std::string& what);
std::vector<std::string> ListDirectory(const std::string& path);
