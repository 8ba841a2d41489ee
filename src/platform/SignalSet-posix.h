// The signals that end the program, and the set a hold blocks: those and
// the terminal's stop.
#pragma once

#include <csignal>

inline constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};

inline sigset_t HeldSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : EndingSignals) sigaddset(&set, s);
    sigaddset(&set, SIGTSTP);
    return set;
}
