// The console's part in how a run ends: what the signals' handlers, the
// failure lines and the run's end do to the terminal, registered with
// them (they know nothing of it), and Ctrl-C and the end of keyboard input
// among the keys, which end the run through them.
#pragma once

// The run's end, the failure lines and the keys: once, first of all.
void ConsoleEndsStart();
// The signals' handlers, installed: once, as the run takes its streams.
void ConsoleSignalsStart();
