// Signals: Ctrl-C, and the ends a user or the system asks for; each takes
// the scratch files away first.
#pragma once

#include <string_view>

// What the handlers do to the terminal, registered by the run, so that
// the signals need know nothing of it. Each is safe in a signal handler;
// a null one does nothing.
struct SignalTerminal {
    void (*TakeAway)();   // what must leave before the program ends or stops (the meter)
    void (*SayBreak)();   // "^C", for Ctrl-C where it ends with one
    void (*GiveBack)();   // the terminal as it was, for good
    void (*StepAside)();  // the same for a stop (Ctrl-Z)
    void (*Reenter)();    // the program's modes again, after fg
    void (*Redraw)();     // the screen drawn anew at the next wait (a resize, a resume)
};
void SignalsStart(const SignalTerminal& terminal);
// Ctrl-C ends the program as the signal itself does, with no "^C": for a
// run whose standard output carries the text, where nothing more may go.
void BreakEndsAsSignal();
// Ends the program by SIGINT, as a program that does not catch it ends;
// the caller has cleaned up.
[[noreturn]] void EndByInterrupt();
// The exit status of a run that Ctrl-C ends, as --help's list of
// statuses tells it: its own lines, the one after it (255) with it.
std::string_view InterruptStatusHelp();
