#include "platform/terminal/ConsoleEnds.h"

#include "platform/FailureLine.h"
#include "platform/RunEnd.h"
#include "platform/Signals.h"
#include "platform/terminal/Console.h"
#include "platform/terminal/Keyboard.h"
#include "platform/terminal/ProgressMeter.h"
#include "platform/terminal/TerminalSession.h"

namespace {

// In a signal handler: the line's end as the terminal's modes want it.
void SayBreakLine() {
    if (OutputIsDrawn()) TerminalWrite("^C\r\n", 4);
    else TerminalWrite("^C\n", 3);
}

// Filled by position, so the order must follow the fields of SignalTerminal.
constexpr SignalTerminal SignalSteps = {MeterTakeAway,     SayBreakLine,    TerminalRestore,
                                        TerminalStepAside, TerminalReenter, NoteRedrawRequest};
constexpr RunEndConsole EndSteps = {WriteText, EndLine, HoldConsoleIo, ConsoleRefresh, TerminalRestore, TakeOutputError};

// A failure line follows the text before it, with no meter between.
void BeforeFailureLine() {
    ConsoleFlush();
    MeterTakeAway();
}

}  // namespace

void ConsoleEndsStart() {
    FailureLineClearsFirst(BeforeFailureLine);
    RunEndStart(EndSteps);
    KeyboardOnBreak(InterruptExit, BreakExit);
}

void ConsoleSignalsStart() { SignalsStart(SignalSteps); }
