/*
 * Runs programs for tests and supplies the temporary directories, file access and timed waits
 * around them. Both ways of starting a program fork, redirect the standard streams in the child
 * and finish in ExecWords, which does not return. RunProgramProcess stays until the program has
 * ended and hands back its output. StartBeside returns at once, and its process id has to go to
 * EndBeside to be reaped. The timed waits for a path or a process are conditions polled by
 * WaitUntil.
 */
#include "support/ProgramRun.h"

#include "support/TreeRemoval.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// Call it only in a forked child. The strings come by reference because putenv keeps a pointer
// into each one instead of copying it, so they must live until the exec.
void ExecWords(std::vector<std::string>& words, std::vector<std::string>& environment) {
    for (std::string& e : environment) putenv(e.data());
    // An ignored signal stays ignored across exec, and RunProgramProcess leaves SIGPIPE ignored in
    // the test process. Without this reset later programs would inherit that.
    signal(SIGPIPE, SIG_DFL);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only if the exec failed. _exit skips the exit handlers and buffered output copied
    // from the test process.
    _exit(127);
}

// Returns the process id, or -1 if the fork failed. A file that cannot be opened or a program that
// cannot be run shows only later, as exit status 126 or 127 from EndBeside.
int StartBeside(std::vector<std::string> words, const std::string& outFile, const std::string& errFile) {
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<std::string> environment;
        ExecWords(words, environment);
    }
    return pid > 0 ? pid : -1;
}

// Returns the raw wait status, to be read with WIFEXITED and its kin, or -1. With sig 0 nothing is
// sent and the call waits for the process to end by itself.
int EndBeside(int pid, int sig) {
    if (pid <= 0) return -1;
    if (sig != 0) kill(pid, sig);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

// The prefix words go before the program, so {"sh", "-c", script, "sh"} hands the program and its
// arguments to the script as "$@".
ProgramResult RunProgramProcess(const std::string& program, const std::vector<std::string>& args,
                                const ProgramOptions& options) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
    std::vector<std::string> words = options.Prefix;
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        if (!options.Directory.empty() && chdir(options.Directory.c_str()) != 0) _exit(126);
        if (options.CloseInput) close(STDIN_FILENO);
        else dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // A copy of in[1] left open here would keep the program from ever seeing the end of its
        // own input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        std::vector<std::string> environment = options.Environment;
        ExecWords(words, environment);
    }
    // The parent gives up the child's ends. While it held a write end of out or err, reading them
    // would never reach the end and the loop below would not finish.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Feed the input and drain both outputs together, so no pipe fills up.
    size_t written = 0;
    if (options.Input.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    ProgramResult result;
    bool outOpen = true, errOpen = true;
    // A program that ends without reading its input then makes write fail instead of killing the
    // test process.
    signal(SIGPIPE, SIG_IGN);
    // Goes on until both outputs reach their end, which also waits for any descendant that still
    // holds them open.
    while (outOpen || errOpen) {
        pollfd fds[3];
        int n = 0;
        // Only open streams are entered, so a slot number does not tell which stream it is; the
        // code below compares descriptors instead.
        if (outOpen) fds[n++] = {out[0], POLLIN, 0};
        if (errOpen) fds[n++] = {err[0], POLLIN, 0};
        if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
        if (poll(fds, static_cast<nfds_t>(n), -1) < 0) continue;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == in[1]) {
                ssize_t w = write(in[1], options.Input.data() + written, options.Input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                // Closing after the last byte gives the program its end of input; after a failed
                // write there is no one left to feed.
                if (w < 0 || written == options.Input.size()) {
                    close(in[1]);
                    in[1] = -1;
                }
                continue;
            }
            char buf[65536];
            ssize_t r = read(fds[i].fd, buf, sizeof buf);
            bool isOut = fds[i].fd == out[0];
            // A hangup wakes poll too, and the read then returns 0, which retires this stream.
            if (r <= 0) {
                (isOut ? outOpen : errOpen) = false;
                continue;
            }
            (isOut ? result.Out : result.Err).append(buf, static_cast<size_t>(r));
        }
    }
    // Comes before waitpid: a program that closed both outputs but still reads its input would
    // otherwise never end.
    if (in[1] >= 0) close(in[1]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
    return result;
}

namespace {

std::string SystemTemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    return base && *base ? base : "/tmp";
}

}  // namespace

TempDir::TempDir() : TempDir(SystemTemporaryDirectory()) {}

// The path must be absolute, so that it still names the same directory after a test changes the
// working directory. mkdtemp writes the final name over the X's, hence the writable copy with its
// own terminator.
TempDir::TempDir(const std::string& under) {
    std::string pattern = under + "/caseconv-test-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (under.empty() || under[0] != '/' || mkdtemp(buf.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a temporary directory %s: %s\n", pattern.c_str(), std::strerror(errno));
        std::abort();
    }
    Path_ = buf.data();
}

TempDir::~TempDir() {
    if (!FileExists(Path_)) return;  // the test removed it itself
    std::string problem = RemoveTreeWithin(Path_, Path_);
    if (!problem.empty()) std::fprintf(stderr, "temporary directory left behind: %s\n", problem.c_str());
}

std::string TempDir::Remove(const std::string& path) const { return RemoveTreeWithin(Path_, path); }

// Makes one shell word: a quote inside closes the string, adds an escaped quote and opens it
// again, so it's becomes 'it'\''s'. An empty word becomes ''.
std::string ShellQuote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

// A file that cannot be opened gives the same empty string as an empty file; ReadFileInto tells
// the two apart.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// On false, text keeps what it held.
bool ReadFileInto(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// lstat does not follow links, so a dangling symbolic link exists here, while WaitForPath would go
// on waiting for its target.
bool FileExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The condition is tested before the clock, so a timeout of 0 still tests once, and a pause that
// overruns the deadline is followed by a last test.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs, int pauseMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        Pause(pauseMs);
    }
}

bool WaitForPath(const std::string& path, int timeoutMs) {
    return WaitUntil([&] { return access(path.c_str(), F_OK) == 0; }, timeoutMs);
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Gives '\0' if the process has no readable stat file and '?' if the text has no state where
// expected.
char ProcessState(int pid) {
    std::string stat;
    if (!ReadFileInto("/proc/" + std::to_string(pid) + "/stat", stat)) return '\0';
    // The state follows the command's name, which may hold any byte.
    size_t close = stat.rfind(')');
    // The last parenthesis ends the name even if the name holds one: in "42 (a) b) S" it is at 8,
    // and the state at 10.
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

// A zombie counts as gone, since it has ended and only waits for its parent to reap it.
bool WaitProcessGone(int pid, int timeoutMs) {
    return WaitUntil([&] {
        char state = ProcessState(pid);
        return state == '\0' || state == 'Z';
    }, timeoutMs);
}

std::string TrimmedEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
    return text;
}

// The search resumes one byte after each match, so overlaps count: "aa" occurs twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::vector<std::string> ListDirectory(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    // readdir promises no order; sorting lets tests compare the list directly. A directory that
    // cannot be opened gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}
