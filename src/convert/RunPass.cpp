#include "convert/RunPass.h"

#include "convert/ConvertPass.h"
#include "convert/ModePrompt.h"
#include "platform/CommandLine.h"
#include "platform/FailureLine.h"
#include "platform/RunEnd.h"

namespace {

Pass FilePass;
// The Mixedcase word state runs on from one file of the run to the next.
uint8_t WordState = 1;

void Join(PathString& out, const PathString& dir, const PathString& name) {
    Assign(out, dir);
    Append(out, name);
}

}  // namespace

void RunPass(const RunSettings& settings, const PathString& inputDir, const PathString& fileName) {
    Pass& pass = FilePass;
    Join(pass.InputPath, inputDir, fileName);
    // A named output takes every file's text; otherwise each copy has its
    // file's name in the output directory.
    int output = OutputParameter(settings.Program);
    if (settings.ArgTotal == output) ArgText(output, pass.OutputName);
    else Join(pass.OutputName, settings.OutputDir, fileName);
    pass.CaseMode = settings.CaseMode;
    pass.AskMode = settings.ArgTotal == 0 && settings.Program == ProgramKind::Caseconv ? ModePrompt : nullptr;
    pass.TextIn = settings.TextIn;
    pass.TextOut = settings.TextOut;
    pass.WordStart = WordState;
    PassOutcome outcome = ConvertPass(pass);
    WordState = pass.WordStart;
    switch (outcome.End) {
    case PassEnd::Done: return;
    case PassEnd::RenameFailed: NoteIoError(outcome.DosCode); return;
    case PassEnd::NotFound: FailRun(PassMessage(outcome.End), View(pass.InputPath));
    case PassEnd::ReadFailed:
    case PassEnd::OpenFailed:
    case PassEnd::WriteFailed: FailRun(PassMessage(outcome.End));
    case PassEnd::Changed:
        SayFailure(View(pass.OutputName), PassReason(outcome));
        FailRun(PassMessage(outcome.End));
    }
}
