// Ctrl-C and the console's other ends on Windows. The console calls the
// control handler on a thread of its own: it waits for a held step to
// finish, stops the main thread where it stands, cleans up as the Linux
// signal handler does and ends the process with the status Windows gives
// a program ended by Ctrl-C (STATUS_CONTROL_C_EXIT).
#include "platform/Signals.h"

#include "platform/SignalLock-win32.h"
#include "platform/files/ScratchFiles.h"

#include <windows.h>

#include <cstring>

namespace {

volatile LONG BreakAsSignal = 0;
HANDLE MainThread = nullptr;

SignalTerminal Terminal{};

void Call(void (*step)()) {
    if (step != nullptr) step();
}

constexpr UINT ControlCStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// No exit routines run after this (they could wait for a lock the main
// thread holds where it was stopped): the process ends at once.
[[noreturn]] void EndNow(UINT status) {
    TerminateProcess(GetCurrentProcess(), status);
    ExitProcess(status);
}

BOOL WINAPI OnControl(DWORD event) {
    AcquireSRWLockExclusive(&EndingLock);
    if (MainThread != nullptr) SuspendThread(MainThread);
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
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &MainThread,
                    THREAD_SUSPEND_RESUME, FALSE, 0);
    SetConsoleCtrlHandler(OnControl, TRUE);
}

void BreakEndsAsSignal() { BreakAsSignal = 1; }

void EndByInterrupt() { EndNow(ControlCStatus); }
