/*
 * Carries either program from its command line to its exit. Options are read and refused first,
 * then a batch goes off to RunBatch; otherwise the parameters fill the one Settings record. That
 * record goes through InteractiveRun when no target was named directly, and then to RunPass. The
 * streams that carry text must be known before the console starts, which fixes the order of the
 * middle steps.
 */
#include "run/ConversionRun.h"

#include "run/BatchRun.h"
#include "run/CommandOptions.h"
#include "run/CreditBanner.h"
#include "run/InteractiveRun.h"
#include "run/ModeRefusal.h"
#include "run/OptionRefusal.h"
#include "run/ProgramInfo.h"
#include "run/RunPass.h"
#include "pass/StreamFilter.h"
#include "run/TargetResolution.h"
#include "platform/CommandLine.h"
#include "platform/FailureLine.h"
#include "platform/files/PathServices.h"
#include "platform/RunEnd.h"
#include "platform/terminal/Console.h"
#include "platform/terminal/ConsoleEnds.h"
#include "platform/terminal/TerminalSession.h"
#include "platform/Signals.h"

namespace {

RunSettings Settings{};

void ValidateMode(RunSettings& settings) {
    // ModeNamed gives '\0' for a word that names no mode.
    settings.CaseMode = ModeNamed(View(settings.ModeArg));
    if (settings.CaseMode == '\0') RefuseMode(View(settings.ModeArg));
}

}  // namespace

int RunProgram(ProgramKind program, int argc, char** argv) {
    std::string_view name = program == ProgramKind::Caseconv ? "caseconv" : "mixcase";
    FailureLineStart(name);
    ConsoleEndsStart();
    CommandLineTakeHostWords(argc, argv);
    // The options go to argv's front, so the parameters follow them.
    CommandOptions options = ReadCommandOptions(argc, const_cast<const char**>(argv));
    // Comes before the help and version answers, so "--help --zz" is refused for its unknown
    // option.
    if (!options.Unknown.empty()) RefuseOption(name, options);
    AnswerInfoRequest(program, options);
    RefuseLanguage(options);
    BatchCommandLine batch = ParseBatchCommandLine(program, options, argc, argv);
    // RunBatch never returns and does its own command line, signal and console start, so
    // everything below serves the single run only.
    if (batch.IsBatch) RunBatch(program, batch, argc, argv);
    RunSettings& run = Settings;
    // Which streams carry the text decides how the terminal is started.
    run.Program = program;
    run.Conversion = {nullptr, options.Utf8, options.Full, options.Language == 'T'};
    // The parameters are counted after the options.
    CommandLineStart(argc, argv, options.Taken);
    TextStreams streams = TextStreamsNamed(TargetParameter(program), OutputParameter(program));
    run.TextIn = streams.In;
    run.TextOut = streams.Out;
    ConsoleSignalsStart();
    if (run.TextOut) BreakEndsAsSignal();
    // Has to be settled before the terminal is opened, or its modes could be touched and messages
    // mixed into the text on standard output.
    TerminalCarriesText(run.TextIn, run.TextOut);
    ConsoleStart();
    ArgText(1, run.ModeArg);
    run.ArgTotal = ArgCount();
    if (program == ProgramKind::Mixcase) run.CaseMode = 'M';
    else if (run.ArgTotal >= 1) ValidateMode(run);
    run.DirectMode = false;
    if (run.TextIn) {
        // Standard input needs no directories and no picker, so "-" stands as the name and the run
        // counts as direct.
        Assign(run.FileName, "-");
        run.DirectMode = true;
    } else {
        ResolveTarget(TargetParameter(program), run.InputDir, run.OutputDir, run.FileName, run.DirectMode);
    }
    // Standard output cannot carry a picker and the text both.
    if (run.TextOut && !run.DirectMode) {
        std::string_view target = ArgView(TargetParameter(program));
        NoteFailure(target, HostReason(WhyNoFile(target, false)));
        FailRun("file not found- ", target);
    }
    if (!run.DirectMode) InteractiveRun(run);
    // An empty name means there is nothing to convert, and the pass is skipped.
    if (!IsEmpty(run.FileName)) RunPass(run, run.InputDir, run.FileName);
    // The text went to standard output: no banner after it.
    if (run.TextOut) ConsoleExit(ExitDone);
    // Ends the process, as ConsoleExit does above, so main gets no value back.
    ShowCreditsAndExit();
}
