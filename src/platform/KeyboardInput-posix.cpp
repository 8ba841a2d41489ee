// A first keyboard: plain bytes only, enough for the direct run.
#include "platform/Keyboard.h"

#include "platform/Console.h"
#include "platform/TerminalSession.h"

namespace {

uint8_t Waiting[64];
int WaitingCount = 0;

// Reads only when Waiting is empty, so queued bytes are not overwritten; a failed read counts as
// no key here, while ReadKey ends the run on one.
bool Fill(int timeoutMs) {
    if (WaitingCount > 0) return true;
    ConsoleRefresh();
    int n = TerminalReadInput(Waiting, sizeof Waiting, timeoutMs);
    if (n < 0) return false;
    WaitingCount = n;
    return n > 0;
}

// Needs WaitingCount above 0; with 3 bytes queued it returns the first and moves the other two
// down.
uint8_t Take() {
    uint8_t b = Waiting[0];
    for (int i = 1; i < WaitingCount; ++i) Waiting[i - 1] = Waiting[i];
    --WaitingCount;
    return b;
}

}  // namespace

bool KeyWaiting() { return Fill(0); }

uint8_t ReadKey() {
    for (;;) {
        if (WaitingCount == 0) {
            ConsoleRefresh();
            int n = TerminalReadInput(Waiting, sizeof Waiting, -1);
            if (n < 0) BreakExit();
            // A count of 0 goes round the loop and reads again.
            WaitingCount = n;
            continue;
        }
        uint8_t b = Take();
        if (b == 3) BreakExit();
        return b;
    }
}

bool PeekKeystroke(Keystroke& key) {
    if (!KeyWaiting()) return false;
    // The byte stays queued, so the next ReadKey takes the same one.
    key = {Waiting[0], 0};
    return true;
}

Keystroke ReadKeystroke() { return {ReadKey(), 0}; }

void ReadLine(TextString& line, int) { Clear(line); }

void DelayMs(int ms) {
    ConsoleRefresh();
    SleepMs(ms);
}
