#include "run/RunPass.h"

#include "pass/ConvertPass.h"
#include "run/ModePrompt.h"
#include "platform/CommandLine.h"
#include "platform/FailureLine.h"
#include "platform/files/PathServices.h"
#include "platform/RunEnd.h"

#include <string_view>

namespace {

// The pass and the names it views (the file's path and its name as given,
// and the output's), side by side: the record and the names' first bytes,
// all that most runs touch, share pages.
struct FileRecord {
    Pass Record;
    PathString InputPath;
    PathString InputName;
    PathString OutputName;
};
FileRecord File{};
PathString Expanded{};
// The Mixedcase word state runs on from one file of the run to the next.
uint8_t WordState = 1;

void Join(PathString& out, const PathString& dir, const PathString& name) {
    Assign(out, dir);
    Append(out, name);
}

// The names a failure line gives: the paths as the user gave them.
std::string_view InputAsGiven(const RunSettings& settings, const Pass& pass) {
    if (FromStandardInput(pass)) return "standard input";
    if (settings.DirectMode) return ArgView(TargetParameter(settings.Program));
    return View(pass.InputPath);
}

std::string_view OutputAsGiven(const RunSettings& settings, const Pass& pass, const PathString& fileName) {
    if (ToStandardOutput(pass)) return "standard output";
    int output = OutputParameter(settings.Program);
    if (settings.ArgTotal == output) return ArgView(output);
    return View(fileName);  // in the current directory
}

}  // namespace

void RunPass(const RunSettings& settings, const PathString& inputDir, const PathString& fileName) {
    Pass& pass = File.Record;
    PathString& inputPath = File.InputPath;
    PathString& inputName = File.InputName;
    PathString& outputName = File.OutputName;
    Join(inputPath, inputDir, fileName);
    // The file named on the command line is opened by that name, from the
    // start-up directory, never by the path its expansion formed; a name
    // whose path could not be formed is none, unless it is a bare name.
    Clear(inputName);
    if (settings.DirectMode && !settings.TextIn) {
        ArgText(TargetParameter(settings.Program), inputName);
        if (inputPath.Overflow && !SplitDirectoryName(View(inputName)).Directory.empty()) Clear(inputName);
    }
    // A named output takes every file's text; otherwise each copy has its
    // file's name in the output directory.
    int output = OutputParameter(settings.Program);
    bool named = settings.ArgTotal == output;
    // The output directory is the start-up directory, which the host holds
    // for the process itself: a name relative to it can be redirected by
    // no directory of its path swapped for a link, and needs no path of it
    // formed (where it is deeper than the host's limit, say).
    if (named) ArgText(output, outputName);
    else Assign(outputName, fileName);
    pass.InputPath = ViewOf(inputPath);
    pass.InputName = ViewOf(inputName);
    pass.OutputName = ViewOf(outputName);
    // The output is the input's own name: the file it replaces can then
    // only be the file read.
    if (named) ExpandPath(View(outputName), Expanded);
    bool inPlace = !settings.TextIn && !settings.TextOut &&
                   (named ? View(Expanded) == View(inputPath) && !Expanded.Overflow
                          : View(inputDir) == View(settings.OutputDir));
    pass.CaseMode = settings.CaseMode;
    pass.Conversion = settings.Conversion;
    pass.Conversion.AskMode = settings.ArgTotal == 0 && settings.Program == ProgramKind::Caseconv ? ModePrompt : nullptr;
    pass.Source.Kind = settings.TextIn ? SourceKind::StandardInput : inPlace ? SourceKind::InPlace : SourceKind::NamedFile;
    // In place, a file whose text is already as the mode makes it is left
    // as it is, as the batch leaves it: its inode, times and links kept,
    // and no room needed. A mode asked for once the output exists cannot
    // wait for a changed byte: that run makes its output first.
    pass.Source.LeaveUnchanged = inPlace && pass.Conversion.AskMode == nullptr;
    pass.Source.RefuseBinary = false;
    pass.Commit = {settings.TextOut ? CommitKind::StandardOutput : CommitKind::Now, nullptr};
    pass.WordStart = WordState;
    PassOutcome outcome = ConvertPass(pass);
    WordState = pass.WordStart;
    if (outcome.End == PassEnd::Done) return;
    bool inputFailed = outcome.End == PassEnd::NotFound || outcome.End == PassEnd::ReadFailed;
    std::string_view reason = PassReason(pass);
    // A standard stream is named in words, a file by its name.
    if (inputFailed ? FromStandardInput(pass) : ToStandardOutput(pass))
        NoteFailureInWords(inputFailed ? InputAsGiven(settings, pass) : OutputAsGiven(settings, pass, fileName), reason);
    else
        NoteFailure(inputFailed ? InputAsGiven(settings, pass) : OutputAsGiven(settings, pass, fileName), reason);
    switch (outcome.End) {
    case PassEnd::Done:
    case PassEnd::Binary: return;
    case PassEnd::RenameFailed: NoteIoError(outcome.HostError); return;
    case PassEnd::NotFound: FailRun(PassMessage(outcome.End), View(pass.InputPath));
    case PassEnd::ReadFailed:
    case PassEnd::OpenFailed:
    case PassEnd::WriteFailed:
    case PassEnd::Changed: FailRun(PassMessage(outcome.End));
    }
}
