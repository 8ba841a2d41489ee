#include "run/BatchRun.h"

#include "pass/ConvertPass.h"
#include "pass/PassGroup.h"
#include "run/ModeRefusal.h"
#include "platform/CommandLine.h"
#include "platform/FailureLine.h"
#include "platform/ProcessId.h"
#include "platform/RunEnd.h"
#include "platform/Signals.h"
#include "platform/terminal/Console.h"
#include "platform/terminal/ConsoleEnds.h"
#include "platform/terminal/ProgressMeter.h"
#include "platform/terminal/TerminalSession.h"

namespace {

// Descriptors kept for what is not a group's new text: the standard
// streams, the directory, the input, a link's directory, the terminal,
// the ring the flushes go through.
constexpr int DescriptorsAside = 10;

// Small files are committed in groups; a group ends at its limit, at
// another directory, at a file reached twice and before any file that is
// not small, which is converted and committed on its own.
PassGroup Group{};

char CaseMode = 'U';
PassConversion Conversion{};  // never asks for the mode

bool AnyNotConverted = false;

// Each line is said when it happens, once, and stays where it was said.
void NotConverted(const Pass& pass) {
    AnyNotConverted = true;
    SayFailure(View(pass.InputPath), PassReason(pass));
}

void ConvertFile(std::string_view name) {
    Pass& pass = GroupRecord(Group, name);
    pass.CaseMode = CaseMode;
    pass.Conversion = Conversion;
    pass.WordStart = 1;  // each file a run of its own
    // In place; a file whose text would not change is left as it is, and
    // so is a binary one; the new texts of small files commit together.
    pass.Source = {SourceKind::InPlace, true, true};
    pass.Commit = {CommitKind::IntoGroup, &Group};
    PassOutcome outcome = ConvertPass(pass);
    if (outcome.End == PassEnd::Done) return;
    // A binary file is left as it is, its line said and the batch going
    // on; a new text begun for it that could not be removed is a failure.
    if (outcome.End != PassEnd::Binary || outcome.LeftError != 0) AnyNotConverted = true;
    SayFailure(name, PassReason(pass));
}

void CheckMode(std::string_view mode) {
    CaseMode = ModeNamed(mode);
    if (CaseMode == '\0') RefuseMode(mode);
}

}  // namespace

void RunBatch(ProgramKind program, const BatchCommandLine& line, int argc, char** argv) {
    CommandLineStart(argc, argv);
    ConsoleSignalsStart();
    // A signal, Ctrl-C among them, ends the batch as it ends any program,
    // so that a calling script stops too.
    BreakEndsAsSignal();
    // The batch leaves the terminal as it found it, as any tool that works
    // on files does: its modes untouched (typed-ahead keys stay the
    // shell's), nothing drawn, nothing but its lines on standard error.
    TerminalLeftAlone();
    ConsoleStart();
    if (line.FileCount == 0) {
        SayLine(BatchUsage(program));
        ConsoleExit(ExitFailed);
    }
    if (program == ProgramKind::Mixcase) CaseMode = 'M';
    else CheckMode(line.ModeText);
    Conversion = {nullptr, line.Utf8, line.Full, line.Turkic};
    // Each new text in flight holds a descriptor: the group stays within
    // the process's limit, raised first (a soft limit of 1,024 is common)
    // as far as two full groups in flight need, where the hard limit lets.
    GroupStart(Group, RaiseDescriptorLimit(2 * GroupMax + DescriptorsAside) - DescriptorsAside, NotConverted);

    MeterBatchStart(line.FileCount);
    for (int i = 0; i < line.FileCount; ++i) {
        std::string_view name = argv[line.FirstFile + i];
        MeterBatchDone(i);
        if (name == "-") {
            GroupCommit(Group);
            AnyNotConverted = true;
            SayFailure(name, BatchDashReason);
            continue;
        }
        int matches = PatternMatches(name);
        if (matches == 0) ConvertFile(name);
        for (int m = 0; m < matches; ++m) ConvertFile(PatternMatch(m));
    }
    GroupCommit(Group);
    MeterBatchEnd();
    ConsoleExit(AnyNotConverted ? ExitFailed : ExitDone);
}
