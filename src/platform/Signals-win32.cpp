// Ctrl-C and the console's other ends on Windows. The console calls the
// control handler on a thread of its own: it takes the lock that the main
// thread holds around each step that makes, names or removes a file or
// draws on the console (platform/SignalHold.h), so it waits for a step
// under way to finish and the main thread starts no other. The main
// thread is never stopped where it stands: stopped inside the process
// heap's lock (which every file call takes), it would hold the handler's
// own calls for ever. The handler cleans up as the Linux signal handler
// does and ends the process with the status Windows gives a program ended
// by Ctrl-C (STATUS_CONTROL_C_EXIT).
#include "platform/Signals.h"

#include "platform/SignalLock-win32.h"
#include "platform/files/ScratchFiles.h"

#include <windows.h>

#include <cstring>

namespace {

volatile LONG BreakAsSignal = 0;

SignalTerminal Terminal{};

void Call(void (*step)()) {
    if (step != nullptr) step();
}

constexpr UINT ControlCStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// No exit routines run after this (they could wait for a lock the main
// thread holds, or run while it still works): the process ends at once,
// the main thread waiting for the lock the handler keeps.
[[noreturn]] void EndNow(UINT status) {
    TerminateProcess(GetCurrentProcess(), status);
    ExitProcess(status);
}

BOOL WINAPI OnControl(DWORD event) {
    AcquireSRWLockExclusive(&EndingLock);
    RemoveEveryScratch();
    Call(Terminal.TakeAway);
    bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    if (interrupt && !BreakAsSignal) Call(Terminal.SayBreak);
    Call(Terminal.GiveBack);
    EndNow(ControlCStatus);
}

}  // namespace

void SignalsStart(const SignalTerminal& terminal) {
    Terminal = terminal;
    SetConsoleCtrlHandler(OnControl, TRUE);
}

void BreakEndsAsSignal() { BreakAsSignal = 1; }

void EndByInterrupt() { EndNow(ControlCStatus); }

std::string_view InterruptStatusHelp() {
    return "  0xC000013A  Ctrl-C, Windows's status for it, so a calling script stops\n"
           "       (cmd's %ERRORLEVEL% -1073741510); 255: input ended\n";
}
