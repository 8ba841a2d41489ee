// Signals: Ctrl-C, and the ends a user or the system asks for; each takes
// the scratch files away first.
#pragma once

// takeAway: what must leave the terminal before the program ends or
// stops (the progress meter); safe in a signal handler.
void SignalsStart(void (*takeAway)());
// Ctrl-C ends the program as the signal itself does, with no "^C": for a
// run whose standard output carries the text, where nothing more may go.
void BreakEndsAsSignal();
// Ends the program by SIGINT, as a program that does not catch it ends;
// the caller has cleaned up.
[[noreturn]] void EndByInterrupt();
