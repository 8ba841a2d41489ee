/*
 * Starts and ends child processes, and writes the shell lines that record a program's run inside a
 * terminal. SpawnChild does the fork and exec, RunChild adds reading the output and reaping, and
 * EndChild stops a child that is still running. RunLines leaves its records in the scratch
 * directory in a fixed order, with status last, so the appearance of that file tells the waiting
 * methods that the modes after the program are there too. Pid is usable only once TakePid has
 * succeeded.
 */
#include "support/TerminalHarness.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

extern char** environ;

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& drop, const std::vector<std::string>& add) {
    std::vector<std::string> result;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool keep = true;
        // The equals sign is part of the comparison, so dropping TMUX leaves TMUX_PANE in place.
        for (const std::string& name : drop)
            if (entry.compare(0, name.size() + 1, name + "=") == 0) keep = false;
        if (keep) result.push_back(entry);
    }
    result.insert(result.end(), add.begin(), add.end());
    return result;
}

pid_t SpawnChild(const std::vector<std::string>& argv, std::vector<std::string> env, int outFd,
                 const std::string& errPath, int closeFd) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would ever come; a changed
    // parent id reveals that.
    if (getppid() != parent) _exit(127);
    int in = open("/dev/null", O_RDONLY);
    int out = outFd >= 0 ? outFd : open("/dev/null", O_WRONLY);
    int err = errPath.empty() ? STDERR_FILENO : open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // Descriptors 0 to 2 are kept: they are the standard streams themselves, as err is when
    // errPath is empty.
    for (int fd : {in, out, err, closeFd})
        if (fd > STDERR_FILENO) close(fd);
    // The test may ignore SIGPIPE; the program must start as from a shell.
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    // The signal mask survives exec, so signals blocked in the test would otherwise stay blocked
    // in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
}

int RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string* output,
             const std::string& errPath) {
    int pipeFds[2] = {-1, -1};
    if (output && pipe(pipeFds) != 0) return -1;
    // Without output both descriptors are still -1, which SpawnChild takes as /dev/null for
    // standard output and nothing extra to close.
    pid_t pid = SpawnChild(argv, env, pipeFds[1], errPath, pipeFds[0]);
    if (output) {
        // The parent's write end must go before reading, or the loop would never see the end of
        // file.
        close(pipeFds[1]);
        if (pid > 0) {
            char buffer[65536];
            for (;;) {
                ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                output->append(buffer, static_cast<size_t>(n));
            }
        }
        close(pipeFds[0]);
    }
    if (pid <= 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void EndChild(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    if (WaitUntil([&] {
            pid_t r = waitpid(pid, &status, WNOHANG);
            // An error other than EINTR means there is no such child left to wait for, so that
            // also counts as ended.
            return r == pid || (r < 0 && errno != EINTR);
        }, 5000))
        return;
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string TerminalHarness::Recorded(const std::string& command, const char* name) const {
    // The rename happens within one directory, so a waiter sees either no file or the complete
    // one.
    std::string file = ShellQuote(Path(name)), scratch = ShellQuote(Path(name) + ".tmp");
    return command + " > " + scratch + "; mv " + scratch + " " + file + "\n";
}

std::string TerminalHarness::RunLines() const {
    std::string lines = Recorded("echo $$", "shell");
    // A trap that runs a no-op, unlike an ignored signal, is reset to the default in the commands
    // the script starts, so the keys still end the program.
    lines += "trap : INT QUIT\n";
    lines += Recorded("stty -g 2>/dev/null", "before");
    lines += "sh " + ShellQuote(Path("program.sh")) + "\n";
    // The status goes last, once the modes after are there.
    lines += "echo $? > " + ShellQuote(Path("status.tmp")) + "\n";
    // $? is already saved in status.tmp, since running stty here would overwrite it.
    lines += Recorded("stty -g 2>/dev/null", "after");
    lines += "mv " + ShellQuote(Path("status.tmp")) + " " + ShellQuote(Path("status")) + "\n";
    return lines;
}

TerminalHarness::~TerminalHarness() {
    std::string text;
    if (!ReadFileInto(Path("shell"), text)) return;
    int shell = std::atoi(text.c_str());
    // This body runs before the Scratch member is destroyed, so the script has up to five seconds
    // to finish writing.
    if (shell > 0) WaitProcessGone(shell, 5000);
}

bool TerminalHarness::TakePid(int timeoutMs) {
    std::string text;
    if (!WaitForPath(Path("pid"), timeoutMs) || !ReadFileInto(Path("pid"), text)) return false;
    Pid = std::atoi(text.c_str());
    return Pid > 0;
}

std::string TerminalHarness::SttyBefore() {
    std::string text;
    if (WaitForPath(Path("before"), 5000)) ReadFileInto(Path("before"), text);
    return TrimmedEnd(text);
}

std::string TerminalHarness::SttyAfter(int timeoutMs) {
    std::string text;
    // Waits for status although it reads after: RunLines moves status into place last.
    if (WaitForPath(Path("status"), timeoutMs)) ReadFileInto(Path("after"), text);
    return TrimmedEnd(text);
}

bool TerminalHarness::WaitExit(int timeoutMs) { return WaitForPath(Path("status"), timeoutMs); }

int TerminalHarness::ExitStatus(int timeoutMs) {
    std::string text;
    if (!WaitExit(timeoutMs) || !ReadFileInto(Path("status"), text)) return -1;
    return std::atoi(text.c_str());
}
