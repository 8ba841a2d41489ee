// How a run ends: the host error that waits to be reported, the runtime
// error report, the Ctrl-C end, and the clean-up on the way out.
#pragma once

#include "platform/HostError.h"

#include <cstdint>
#include <string_view>

// Exit statuses of the programs' own ends. Ctrl-C has none: it ends the
// program by SIGINT, so a calling shell's loop stops too.
constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitBreak = 255;  // the end of keyboard input

// What the run's end does on the console, registered by the run, so that
// it needs know nothing of the terminal.
struct RunEndConsole {
    void (*Write)(std::string_view text);  // a message's text on the console
    void (*EndLine)();
    void (*HoldIo)(bool held);  // the console drops its output while an error waits
    void (*Refresh)();          // what changed sent to the terminal, a meter taken away
    void (*GiveBack)();         // the terminal as it was, for good
    HostError (*TakeOutputError)();  // the first failed write to standard output since the last call, or 0
};
// Called once at start-up. The run also makes Ctrl-C among the keys end
// it through InterruptExit, and a wait at the end of keyboard input
// through BreakExit.
void RunEndStart(const RunEndConsole& console);
// Keeps error for the next CheckIo, which reports it by its DOS code;
// until then the console writes nothing and the keyboard's polls find
// nothing, as after any failed I/O.
void NoteIoError(HostError error);

// Ends the program with the runtime error report when an error is pending
// or the console's own output failed. The location is the caller's, so the
// report names the failing statement.
void CheckIo();

// Shows the runtime error report and ends with the error's DOS code.
// location: an offset in the program's file, shown as its two 16-bit halves.
[[noreturn]] void RuntimeErrorExit(int code, uint32_t location);

// The end of keyboard input: "^C", exit 255, with the terminal restored
// and every scratch file removed.
[[noreturn]] void BreakExit();
// Ctrl-C: the same clean-up and "^C", then the end by SIGINT.
[[noreturn]] void InterruptExit();

// Keeps the failure line "PROGRAM: NAME: REASON" for the end of the run,
// where it is written to standard error after the terminal is given back,
// so no clear of the screen takes it away. A few are kept; more are dropped.
// The name is quoted as SayFailure quotes it.
void NoteFailure(std::string_view name, std::string_view reason);
// The same for the program's own words ("standard input"), as they stand.
void NoteFailureInWords(std::string_view words, std::string_view reason);

// Prints one plain failure line and ends with ExitFailed.
[[noreturn]] void FailRun(std::string_view message, std::string_view detail = {});

// Restores the terminal, writes the failure lines kept, and ends the
// process with code. Output that did not reach standard output fails a
// run that was to succeed: status 1, with a "write error" line.
[[noreturn]] void ConsoleExit(int code);
