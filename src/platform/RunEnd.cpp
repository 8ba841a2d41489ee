#include "platform/RunEnd.h"

#include "platform/CodeOffset.h"
#include "platform/FailureLine.h"
#include "platform/Signals.h"
#include "platform/files/DosErrors.h"
#include "platform/files/ScratchFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A host error not yet reported, kept here alone: the runtime error
// report gives its DOS code.
HostError PendingIoError = 0;

// A name as long as the longest path the host takes, and a reason of a
// few lines at most; one run fails a few times at most (a typed directory
// not found, then the file).
struct NotedFailure {
    char Name[4200];
    char Reason[512];
    uint16_t NameLength;
    uint16_t ReasonLength;
    bool InWords;  // the program's own words, not a name
};
constexpr int NotedCapacity = 4;
NotedFailure Noted[NotedCapacity];
int NotedCount = 0;

// Until the run registers its console, nothing is shown there.
void DoNothing() {}
void WriteNothing(std::string_view) {}
void HoldNothing(bool) {}
HostError NoOutputError() { return 0; }
RunEndConsole Console = {WriteNothing, DoNothing, HoldNothing, DoNothing, DoNothing, NoOutputError};

uint16_t CopyCut(char* to, size_t room, std::string_view text) {
    size_t n = text.size() < room ? text.size() : room;
    std::memcpy(to, text.data(), n);
    return static_cast<uint16_t>(n);
}

void SayNotedFailures() {
    for (int i = 0; i < NotedCount; ++i) {
        const NotedFailure& f = Noted[i];
        std::string_view name(f.Name, f.NameLength), reason(f.Reason, f.ReasonLength);
        if (f.InWords) SayFailureInWords(name, reason);
        else SayFailure(name, reason);
    }
    NotedCount = 0;
}

// Output that did not reach standard output, said as the host's own tools
// say it; once, however many writes failed.
bool WriteErrorNoted = false;
void NoteWriteError(HostError error) {
    if (WriteErrorNoted) return;
    WriteErrorNoted = true;
    NoteFailureInWords("write error", HostReason(error));
}

void Note(std::string_view name, std::string_view reason, bool inWords) {
    if (NotedCount == NotedCapacity) return;
    NotedFailure& f = Noted[NotedCount++];
    f.NameLength = CopyCut(f.Name, sizeof f.Name, name);
    f.ReasonLength = CopyCut(f.Reason, sizeof f.Reason, reason);
    f.InWords = inWords;
}

// "^C" on its own line, with the pass's file removed first.
void SayBreak() {
    RemoveEveryScratch();
    NoteIoError(0);
    Console.Write("^C");
    Console.EndLine();
}

}  // namespace

void RunEndStart(const RunEndConsole& console) { Console = console; }

void NoteIoError(HostError error) {
    PendingIoError = error;
    Console.HoldIo(error != 0);
}

void NoteFailure(std::string_view name, std::string_view reason) { Note(name, reason, false); }

void NoteFailureInWords(std::string_view words, std::string_view reason) { Note(words, reason, true); }

__attribute__((noinline)) void CheckIo() {
    // Output that did not reach standard output fails the run; it is no
    // file operation of the program's, so it has no runtime error report.
    HostError error = Console.TakeOutputError();
    if (error != 0 && PendingIoError == 0) {
        RemoveEveryScratch();
        Console.HoldIo(true);
        NoteWriteError(error);
        ConsoleExit(ExitFailed);
    }
    if (PendingIoError == 0) return;
    // The call itself, not the instruction after it, so the line found for
    // the offset is the caller's statement.
    uintptr_t after = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    RuntimeErrorExit(DosCodeOf(PendingIoError), ProgramCodeOffset(after - 1));
}

void RuntimeErrorExit(int code, uint32_t location) {
    NoteIoError(0);
    RemoveEveryScratch();
    char report[64];
    int n = std::snprintf(report, sizeof report, "Runtime error %03d at %04X:%04X.", code,
                          static_cast<unsigned>((location >> 16) & 0xFFFF), static_cast<unsigned>(location & 0xFFFF));
    Console.Write(std::string_view(report, static_cast<size_t>(n)));
    Console.EndLine();
    ConsoleExit(code);
}

void BreakExit() {
    SayBreak();
    ConsoleExit(ExitBreak);
}

void InterruptExit() {
    SayBreak();
    Console.Refresh();
    Console.GiveBack();
    SayNotedFailures();
    EndByInterrupt();
}

void FailRun(std::string_view message, std::string_view detail) {
    Console.Write(message);
    if (!detail.empty()) Console.Write(detail);
    Console.EndLine();
    CheckIo();
    ConsoleExit(ExitFailed);
}

void ConsoleExit(int code) {
    Console.Refresh();  // takes a meter away first
    Console.GiveBack();
    // A normal end whose last output failed is no success. The console
    // sends its text once a frame, so a failed end's last text may fail
    // only here: it is said all the same.
    HostError error = Console.TakeOutputError();
    if (error != 0) {
        NoteWriteError(error);
        if (code == ExitDone) code = ExitFailed;
    }
    SayNotedFailures();
    std::exit(code);
}
