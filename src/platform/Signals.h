// Signals: Ctrl-C, the ends a user or the system asks for, and the one
// file that must not outlive a failed pass.
#pragma once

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

// The scratch or new output file of the pass under way: removed by every
// abnormal end (a signal, Ctrl-C, end of keyboard input).
void RegisterCleanupPath(const char* path);
void ForgetCleanupPath();
// Removes the registered file now, if any.
void RemoveCleanupPath();

// A batch keeps several new texts in flight, each in an entry of its own:
// the calls above act on the entry chosen (0 unless another is chosen).
constexpr int CleanupSlots = 65;
void ChooseCleanupSlot(int slot);
// Removes every registered file now: the signals' end.
void RemoveEveryCleanupPath();
