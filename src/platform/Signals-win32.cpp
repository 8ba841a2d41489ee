// Ctrl-C and the console's other ends on Windows. The console calls the
// control handler on a thread of its own: it waits for a held step to
// finish, stops the main thread where it stands, cleans up as the Linux
// signal handler does and ends the process with the status Windows gives
// a program ended by Ctrl-C (STATUS_CONTROL_C_EXIT).
#include "platform/Signals.h"

#include "platform/ShortString.h"
#include "platform/SignalHold.h"
#include "platform/SignalLock-win32.h"

#include "platform/terminal/TerminalSession.h"

#include <windows.h>

#include <cstring>

namespace {

// A path of PathMax bytes of UTF-8 takes at most as many UTF-16 units.
constexpr int CleanupPathMax = PathMax;

wchar_t CleanupPath[CleanupSlots][CleanupPathMax + 1];
volatile LONG CleanupSet[CleanupSlots] = {};
int Chosen = 0;
volatile LONG BreakAsSignal = 0;
HANDLE MainThread = nullptr;

void Nothing() {}
void (*TakeAway)() = Nothing;

constexpr UINT ControlCStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT

void RemoveSlots(int first, int end) {
    for (int slot = first; slot < end; ++slot) {
        if (!CleanupSet[slot]) continue;
        DeleteFileW(CleanupPath[slot]);
        CleanupSet[slot] = 0;
    }
}

// No exit routines run after this (they could wait for a lock the main
// thread holds where it was stopped): the process ends at once.
[[noreturn]] void EndNow(UINT status) {
    TerminateProcess(GetCurrentProcess(), status);
    ExitProcess(status);
}

BOOL WINAPI OnControl(DWORD event) {
    AcquireSRWLockExclusive(&EndingLock);
    if (MainThread != nullptr) SuspendThread(MainThread);
    RemoveSlots(0, CleanupSlots);
    TakeAway();
    bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    if (interrupt && !BreakAsSignal) {
        if (OutputIsDrawn()) TerminalWrite("^C\r\n", 4);
        else TerminalWrite("^C\n", 3);
    }
    TerminalRestore();
    EndNow(ControlCStatus);
}

}  // namespace

void SignalsStart(void (*takeAway)()) {
    if (takeAway != nullptr) TakeAway = takeAway;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &MainThread,
                    THREAD_SUSPEND_RESUME, FALSE, 0);
    SetConsoleCtrlHandler(OnControl, TRUE);
}

void BreakEndsAsSignal() { BreakAsSignal = 1; }

void ChooseCleanupSlot(int slot) { Chosen = slot >= 0 && slot < CleanupSlots ? slot : 0; }

void EndByInterrupt() { EndNow(ControlCStatus); }

void RegisterCleanupPath(const char* path) {
    CleanupSet[Chosen] = 0;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, CleanupPath[Chosen], CleanupPathMax + 1);
    if (n <= 0) return;
    CleanupSet[Chosen] = 1;
}

void ForgetCleanupPath() { CleanupSet[Chosen] = 0; }

// The handler must not find a path half forgotten: the removal is a held
// step (the main thread's holds nest).
void RemoveCleanupPath() {
    HoldSignals();
    RemoveSlots(Chosen, Chosen + 1);
    ReleaseSignals();
}

void RemoveEveryCleanupPath() {
    HoldSignals();
    RemoveSlots(0, CleanupSlots);
    ReleaseSignals();
}
