#include "platform/Signals.h"

#include "platform/SignalSet-posix.h"
#include "platform/files/ScratchFiles.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

volatile sig_atomic_t BreakAsSignal = 0;

SignalTerminal Terminal{};

void Call(void (*step)()) {
    if (step != nullptr) step();
}

// Installs the handler; false, with the old disposition put back, where
// the signal was ignored from the start and unlessIgnored is set.
bool Install(int signal, void (*handler)(int), void (*informed)(int, siginfo_t*, void*) = nullptr,
             bool unlessIgnored = false) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    if (informed != nullptr) action.sa_sigaction = informed;
    else action.sa_handler = handler;
    // While one handler runs, the other ending signals wait.
    action.sa_mask = EndingSignalSet();
    // A call under way is made again after the handler: a resize must not
    // fail a flush, a rename or a change of the terminal's modes. The wait
    // for a key is a poll, which the host never restarts, so it still
    // returns to see the resize.
    action.sa_flags = SA_RESTART | (informed != nullptr ? SA_SIGINFO : 0);
    // One call sets it and tells what was there, for the start's few
    // dozen signals; the rare one ignored from the start is put back (the
    // signals are held meanwhile, so none finds the handler).
    struct sigaction old;
    if (sigaction(signal, &action, &old) != 0) return false;
    if (!unlessIgnored || old.sa_handler != SIG_IGN) return true;
    sigaction(signal, &old, nullptr);
    return false;
}

// Lets the signal do what it does to a program that does not catch it.
void RaiseWithDefaultAction(int signal) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
}

void OnEndingSignal(int signal) {
    int saved = errno;
    RemoveEveryScratch();
    Call(Terminal.TakeAway);
    // Ctrl-C is the Ctrl-Break end: "^C", and then the signal's own end, so
    // a calling shell's loop stops as well.
    if (signal == SIGINT && !BreakAsSignal) Call(Terminal.SayBreak);
    Call(Terminal.GiveBack);
    // End as the signal would have ended an ordinary program.
    RaiseWithDefaultAction(signal);
    errno = saved;
    _exit(128 + signal);
}

// The kernel raises SIGXFSZ, as sent by the process itself, when one of
// its writes reaches the file-size limit; that write then fails with
// EFBIG and the pass says "Output file write error" as for a full disk.
// The same signal sent by anyone else ends the program.
void OnFileSizeSignal(int signal, siginfo_t* info, void*) {
    if (info != nullptr && info->si_code == SI_USER && info->si_pid == getpid()) return;
    OnEndingSignal(signal);
}

void OnSuspend(int) {
    int saved = errno;
    // The shell's lines go where the meter stood; after fg it comes back.
    Call(Terminal.TakeAway);
    Call(Terminal.StepAside);
    RaiseWithDefaultAction(SIGTSTP);
    // Here again after fg.
    Install(SIGTSTP, OnSuspend);
    Call(Terminal.Reenter);
    Call(Terminal.Redraw);
    errno = saved;
}

void OnContinue(int) {
    int saved = errno;
    Call(Terminal.Reenter);
    Call(Terminal.Redraw);
    errno = saved;
}

void OnResize(int) { Call(Terminal.Redraw); }

}  // namespace

void SignalsStart(const SignalTerminal& terminal) {
    Terminal = terminal;
    // A signal started ignored stays ignored (nohup, a shell's background
    // job): it was asked not to end the program.
    sigset_t ending = EndingSignalSet();
    sigset_t held = HeldSignalSet();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &held, &before);
    for (int s = 1; s < NSIG; ++s)
        if (sigismember(&ending, s) == 1) Install(s, OnEndingSignal, s == SIGXFSZ ? OnFileSizeSignal : nullptr, true);
    Install(SIGTSTP, OnSuspend, nullptr, true);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    Install(SIGCONT, OnContinue);
    Install(SIGWINCH, OnResize);
}

void BreakEndsAsSignal() { BreakAsSignal = 1; }

void EndByInterrupt() {
    RaiseWithDefaultAction(SIGINT);
    _exit(128 + SIGINT);
}

std::string_view InterruptStatusHelp() {
    return "  130  Ctrl-C, the end by SIGINT, so a calling loop stops; 255: input ended\n";
}
