#include "platform/RunEnd.h"

#include "platform/CodeOffset.h"
#include "platform/files/DosErrors.h"
#include "platform/Signals.h"
#include "platform/terminal/Console.h"
#include "platform/terminal/Keyboard.h"
#include "platform/terminal/TerminalSession.h"

#include <cstdio>
#include <cstdlib>

int PendingIoError = 0;

void RunEndStart() { KeyboardOnBreak(BreakExit); }

void NoteIoError(int code) {
    PendingIoError = code;
    HoldConsoleIo(code != 0);
}

__attribute__((noinline)) void CheckIo() {
    // Output that did not reach standard output is the console's I/O error.
    int error = TakeOutputError();
    if (error != 0 && PendingIoError == 0) PendingIoError = DosErrorFromErrno(error);
    if (PendingIoError == 0) return;
    // The call itself, not the instruction after it, so the line found for
    // the offset is the caller's statement.
    uintptr_t after = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    RuntimeErrorExit(PendingIoError, ProgramCodeOffset(after - 1));
}

void RuntimeErrorExit(int code, uint32_t location) {
    NoteIoError(0);
    RemoveCleanupPath();
    char report[64];
    int n = std::snprintf(report, sizeof report, "Runtime error %03d at %04X:%04X.", code,
                          static_cast<unsigned>((location >> 16) & 0xFFFF), static_cast<unsigned>(location & 0xFFFF));
    WriteText(std::string_view(report, static_cast<size_t>(n)));
    EndLine();
    ConsoleExit(code);
}

void BreakExit() {
    RemoveCleanupPath();
    NoteIoError(0);
    WriteText("^C");
    EndLine();
    ConsoleExit(ExitBreak);
}

void FailRun(std::string_view message, std::string_view detail) {
    WriteText(message);
    if (!detail.empty()) WriteText(detail);
    EndLine();
    CheckIo();
    ConsoleExit(ExitFailed);
}

void ConsoleExit(int code) {
    ConsoleRefresh();  // takes a meter away first
    TerminalRestore();
    // A normal end whose last output failed is no success.
    int error = TakeOutputError();
    if (code == 0 && error != 0) code = DosErrorFromErrno(error);
    std::exit(code);
}
