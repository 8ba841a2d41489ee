// The signals that end the program, and the set a hold blocks: those and
// the terminal's stop.
#pragma once

#include <csignal>

// Every signal whose default action ends the process (terminate or dump
// core) and that can be caught: each takes the scratch files away before
// the end it asks for. The faults of the program's own instructions
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP) are not among them: after one
// no cleanup can be trusted, and the sanitizers and debuggers want them.
inline constexpr int FixedEndingSignals[] = {
    SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU, SIGUSR1,
    SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The fixed ones and the real-time signals, which no one has asked of this
// program and whose default is to end it.
inline sigset_t EndingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : FixedEndingSignals) sigaddset(&set, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
    return set;
}

inline sigset_t HeldSignalSet() {
    sigset_t set = EndingSignalSet();
    sigaddset(&set, SIGTSTP);
    return set;
}
