#include "convert/ConversionRun.h"

#include "convert/CreditBanner.h"
#include "convert/InteractiveRun.h"
#include "convert/TargetResolution.h"
#include "fileio/HandleFiles.h"
#include "mouse/MouseServices.h"
#include "platform/CommandLine.h"
#include "platform/terminal/Console.h"
#include "platform/files/HostFiles.h"
#include "platform/Signals.h"

RunState Run;
ConvBuffer Buffer;

namespace {

int OutputParameter() { return Run.Program == ProgramKind::Caseconv ? 3 : 2; }
int TargetParameter() { return Run.Program == ProgramKind::Caseconv ? 2 : 1; }

void Join(PathString& out, const PathString& dir, const PathString& name) {
    Assign(out, dir);
    Append(out, name);
}

// The scratch file lies beside the output, so that taking the output's
// name is one rename within one directory.
void ScratchBeside(const PathString& output, PathString& scratch) {
    std::string_view out = View(output);
    size_t slash = out.rfind('/');
    Assign(scratch, slash == std::string_view::npos ? std::string_view() : out.substr(0, slash + 1));
    if (output.Overflow) scratch.Overflow = true;
    Append(scratch, ScratchName);
}

void CloseBoth() {
    if (Run.InHandle >= 1) HandleClose(Run.InHandle);
    if (Run.OutHandle >= 1) HandleClose(Run.OutHandle);
    Run.InHandle = Run.OutHandle = 0;
}

// A pass that fails after its output exists takes that output away again,
// so every existing file stays exactly as it was.
[[noreturn]] void FailPass(std::string_view message) {
    CloseBoth();
    RemoveCleanupPath();
    FailRun(message);
}

void ChunkLoop() {
    int count;
    do {
        uint8_t* place = Run.CaseMode == 'M' ? MixedView(Buffer) : UpDownView(Buffer);
        // Read to the end of the file, whatever size was known before.
        count = HandleReadFull(Run.InHandle, ChunkSize, place);
        if (count < 0) FailPass("Input file read error");
        Run.ChunkCount = static_cast<uint16_t>(count);
        Buffer.Length = Run.ChunkCount;
        if (Run.CaseMode == 'M') {
            Buffer.StartFlag = Run.WordStart;
            Run.WordStart = MixedcaseChunk(Buffer);
        } else if (Run.CaseMode == 'U') {
            UpcaseChunk(Buffer);
        } else {
            DowncaseChunk(Buffer);
        }
        if (count > 0 && HandleWriteFull(Run.OutHandle, count, place) != count) FailPass("Output file write error");
        Run.Remaining -= ChunkSize;
    } while (count == ChunkSize);
}

void FinishOutput() {
    HandleClose(Run.InHandle);
    Run.InHandle = 0;
    if (Run.UsedScratch) {
        // The new text is on the disk, with the old file's owner and mode,
        // before it takes the old file's place.
        if (!HandleSync(Run.OutHandle) ||
            !HandleAdoptOwnership(Run.OutHandle, Run.Named.Mode, Run.Named.Owner, Run.Named.Group))
            FailPass("Output file write error");
    }
    bool closed = HandleClose(Run.OutHandle);
    Run.OutHandle = 0;
    if (!closed) FailPass("Output file write error");
    // One rename gives the output its name: at every moment that name holds
    // the old text or the whole new text (or, for a new output, nothing).
    HoldSignals();
    AssignName(Run.Named, View(Run.ScratchPath));
    if (Run.UsedScratch) RenameNamed(Run.Named, View(Run.SavedName));
    else RenameNamedNoReplace(Run.Named, View(Run.OutputPath));
    int error = TakeIoError();
    if (error == 0) ForgetCleanupPath();
    else RemoveCleanupPath();
    ReleaseSignals();
    if (error == 0 && Run.UsedScratch) HostSyncDirectoryOf(Run.SavedName.Text);
    if (error != 0) PendingIoError = error;  // reported at the next console check
}

void ValidateMode() {
    std::string_view mode = View(Run.ModeArg);
    char c = mode.empty() ? '\0' : mode[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    Run.CaseMode = c;
    if (c != 'D' && c != 'M' && c != 'U') FailRun("INVALID PARAMETER ", View(Run.ModeArg));
}

}  // namespace

void FailRun(std::string_view message, std::string_view detail) {
    WriteText(message);
    if (!detail.empty()) WriteText(detail);
    EndLine();
    CheckIo();
    ConsoleExit(ExitFailed);
}

void ConvertPass() {
    Run.UsedScratch = false;
    Run.InHandle = Run.OutHandle = 0;
    static PathString InputPath;
    Join(InputPath, Run.InputDir, Run.FileName);
    Run.InHandle = OpenForRead(InputPath);
    if (Run.InHandle < 1) FailRun("file not found- ", View(InputPath));
    if (Run.DirectMode) Run.Remaining = HandleFileSize(Run.InHandle);
    if (Run.Remaining < 0) {
        // Not back at its start, the input would read as empty text.
        HandleClose(Run.InHandle);
        FailRun("Input file read error");
    }
    if (Run.ArgTotal == OutputParameter()) {
        ArgText(OutputParameter(), Run.FileName);
        Clear(Run.OutputDir);
    }
    Join(Run.OutputPath, Run.OutputDir, Run.FileName);

    // Does a file of the output's name exist? Then the text goes to the
    // scratch file first, which takes that name at the end.
    AssignName(Run.Named, View(Run.OutputPath));
    OpenNamed(Run.Named, 1);
    if (TakeIoError() == 0) {
        Run.UsedScratch = true;
        Assign(Run.SavedName, Run.OutputPath);
        Assign(Run.FileName, ScratchName);
        CloseNamed(Run.Named);
    } else if (HostNameTaken(Run.OutputPath.Text)) {
        // Something that cannot be replaced has the name: a read-only file,
        // a directory, a device, a symlink to nowhere.
        HandleClose(Run.InHandle);
        FailRun("Output file open error");
    }
    // A new output is written under the scratch name too, so that a run
    // killed half way never leaves half a file under the output's name.
    ScratchBeside(Run.OutputPath, Run.ScratchPath);
    HoldSignals();
    Run.OutHandle = Run.UsedScratch ? CreatePrivateForWrite(Run.ScratchPath) : CreateForWrite(Run.ScratchPath);
    if (Run.OutHandle >= 1) RegisterCleanupPath(Run.ScratchPath.Text);
    ReleaseSignals();
    if (Run.OutHandle < 1) {
        HandleClose(Run.InHandle);
        FailRun("Output file open error");
    }

    if (Run.ArgTotal == 0 && Run.Program == ProgramKind::Caseconv) ModePrompt();
    ChunkLoop();
    FinishOutput();
}

int RunProgram(ProgramKind program, int argc, char** argv) {
    SignalsStart();
    ConsoleStart();
    CommandLineStart(argc, argv);
    MouseInit();
    Run.Program = program;
    ArgText(1, Run.ModeArg);
    Run.ArgTotal = ArgCount();
    if (program == ProgramKind::Mixcase) Run.CaseMode = 'M';
    else if (Run.ArgTotal >= 1) ValidateMode();
    Run.WordStart = 1;
    Run.DirectMode = false;
    Run.Listed = false;
    ResolveTarget(TargetParameter(), Run.OutputDir, Run.FileName, Run.DirectMode);
    if (!Run.DirectMode) InteractiveRun();
    if (!IsEmpty(Run.FileName)) ConvertPass();
    ShowCreditsAndExit();
}
