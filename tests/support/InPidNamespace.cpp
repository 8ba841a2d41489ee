// Runs a command as the second process of a PID namespace of its own: its
// process id is 2 in every run, so a name it makes of its id is known
// beforehand (strace must be told every path it is to follow). It ends as
// the command ended, by the same signal or with the same status.
//
// The command cannot be the namespace's first process: that one ignores
// every signal it has no handler for, its own raise() among them. The first
// process only waits until this one lets it go. A signal sent to this
// process is passed on to the command, whose end decides; one from the
// terminal reaches the command by itself and is not passed on again.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

volatile sig_atomic_t Child = 0;

void PassOn(int signal, siginfo_t* info, void*) {
    if (Child > 0 && info != nullptr && info->si_code <= 0) kill(Child, signal);
}

// Every signal but those that stop, continue the job or are the waits' own.
bool PassedOn(int signal) {
    return signal != SIGKILL && signal != SIGSTOP && signal != SIGCHLD && signal != SIGTSTP && signal != SIGTTIN &&
           signal != SIGTTOU && signal != SIGSEGV && signal != SIGBUS && signal != SIGFPE && signal != SIGILL &&
           signal != SIGTRAP && signal != SIGABRT && signal != SIGWINCH;
}

bool WriteText(const char* path, const std::string& text) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool done = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return done;
}

// Without the privilege for a PID namespace, one inside a user namespace
// that maps the user to itself.
bool NewPidNamespace() {
    if (unshare(CLONE_NEWPID) == 0) return true;
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) return false;
    return WriteText("/proc/self/setgroups", "deny") &&
           WriteText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
           WriteText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s COMMAND [ARGUMENT]...\n", argv[0]);
        return 125;
    }
    if (!NewPidNamespace()) {
        std::fprintf(stderr, "%s: no PID namespace: %s\n", argv[0], std::strerror(errno));
        return 125;
    }
    // Held until the command runs and the handlers are in place: none may
    // end this process first.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    int hold[2];
    if (pipe2(hold, O_CLOEXEC) != 0) return 125;
    pid_t first = fork();
    if (first < 0) return 125;
    if (first == 0) {
        // Process 1: the namespace lives while it does, until the pipe ends.
        close(hold[1]);
        char byte;
        while (read(hold[0], &byte, 1) > 0) {
        }
        _exit(0);
    }
    close(hold[0]);
    pid_t child = fork();
    if (child < 0) return 125;
    if (child == 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        execvp(argv[1], argv + 1);
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], std::strerror(errno));
        _exit(127);
    }
    Child = child;
    for (int s = 1; s < NSIG; ++s) {
        if (!PassedOn(s)) continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = PassOn;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigaction(s, &action, nullptr);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    close(hold[1]);
    waitpid(first, nullptr, 0);
    if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = SIG_DFL;
        sigaction(signal, &action, nullptr);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        raise(signal);
        return 128 + signal;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}
