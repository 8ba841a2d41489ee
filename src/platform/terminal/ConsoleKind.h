// How the console shows itself and reads its keys, chosen once at its start
// from what the host offers. Whatever else must know (a meter that needs a
// full terminal, a run that keeps standard output for itself) asks here.
#pragma once

struct TerminalHost;  // what the host offers, from TerminalSession.h

enum class ConsoleKind {
    Memory,    // no host at all: tests read the screen memory
    Plain,     // plain lines, not one escape byte: a pipe, a file, a dumb terminal
    Terminal,  // the screen drawn with escape sequences
};

struct ConsoleSetup {
    ConsoleKind Kind;
    // Standard input is a terminal read key by key in raw mode. Keys typed
    // ahead there are the user's, and can be thrown away.
    bool RawKeys;
    // Standard input is a terminal left in its line mode: keys come a line
    // at a time, so a line's end settles an Esc before it.
    bool LineKeys;
    // Colours and blink are drawn; without them the grid's highlight is
    // drawn in reverse video.
    bool Colours;
};

// TERM unset, empty or "dumb" names a terminal that takes no escape
// sequences: output is plain lines and input stays in line mode. NO_COLOR
// set to anything but the empty string takes the colours away.
ConsoleSetup ChooseConsole(const TerminalHost& host);
// A terminal of this TERM takes escape sequences.
bool TermDraws(const char* term);
