// The terminal behind standard input and output: its modes, saved at
// start-up and given back on every way out, and its raw bytes.
#pragma once

#include "platform/HostError.h"

#include <cstddef>
#include <cstdint>

// What the host offers, as standard input and output and the environment
// show it at start-up. The strings are the environment's own (null: unset).
struct TerminalHost {
    bool InputTerminal;
    bool OutputTerminal;
    const char* Term;     // TERM
    const char* NoColor;  // NO_COLOR
};

// Makes sure descriptors 0 to 2 are open and notes what they are.
TerminalHost TerminalOpen();
// Takes the terminal as the console chose. rawInput: standard input is a
// terminal put in raw mode (no echo, no line buffering; Ctrl-C and Ctrl-Z
// still signal); otherwise its modes are never touched. drawn: standard
// output is a terminal that gets escape sequences (colours reset, the
// cursor shown and mouse reporting switched off at the end).
void TerminalStart(bool rawInput, bool drawn);
// Before TerminalOpen, for a run whose text is standard input (textIn) or
// standard output (textOut): the terminal's modes are never touched, and
// with textOut everything the console writes goes to standard error, so
// that standard output carries nothing but the text.
void TerminalCarriesText(bool textIn, bool textOut);
// Before TerminalOpen, for a run that leaves the terminal as it found it
// (the batch): its modes are never touched, standard input is never read
// and standard output gets plain lines; a line shown aside for a while
// (the progress meter) goes to standard error when that is a terminal.
void TerminalLeftAlone();
// Standard error takes the line shown aside (TerminalLeftAlone).
bool AsideOnError();
// Writes a line shown aside and finds its terminal's size: standard
// output's terminal, or standard error's for a run that leaves the
// terminal alone.
void AsideWrite(const char* data, size_t length);
bool AsideSize(int& columns, int& rows);
// Standard output is drawn on, as given to TerminalStart.
bool OutputIsDrawn();
// A mouse can report only with raw input and a drawn output.
bool TerminalCanReportMouse();

// Gives the terminal back as it was, for good, at the program's end:
// modes, colours, cursor, mouse reporting off, unread input discarded; a
// resume (SIGCONT) from then on takes nothing back. Safe in a signal
// handler.
void TerminalRestore();
// The same for a stop (Ctrl-Z): TerminalReenter takes it again after fg.
void TerminalStepAside();
// Puts the terminal in the program's modes again (after a resume), unless
// it was given back for good.
void TerminalReenter();

// Switches the terminal's mouse reports (?1000 and ?1006) on or off.
void TerminalMouseReporting(bool on);

// Waits up to timeoutMs (-1: no limit) for input bytes. Returns the count
// read, 0 when the time ran out or a signal came, -1 at the end of input.
int TerminalReadInput(uint8_t* buffer, int max, int timeoutMs);

// Writes all bytes to standard output (standard error when standard
// output carries the text), over short writes and EINTR.
void TerminalWrite(const char* data, size_t length);
// The errno of the first write of TerminalWrite that failed since the
// last call (a full disk, a closed descriptor); 0 when none did.
HostError TakeOutputError();
// EBADF when standard output was closed when the program started (and
// /dev/null holds its place), else 0.
HostError ClosedOutputError();

// The terminal's size in cells; false when output is not a terminal.
bool TerminalSize(int& columns, int& rows);

int64_t MonotonicMs();
void SleepMs(int ms);

// Set by the signal handlers, taken by the console at its next wait: the
// window changed its size, or the program came back from a suspend.
void NoteRedrawRequest();
bool TakeRedrawRequest();
