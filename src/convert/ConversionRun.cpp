#include "convert/ConversionRun.h"

#include "convert/CreditBanner.h"
#include "convert/InteractiveRun.h"
#include "convert/ProgramInfo.h"
#include "convert/SparseWalk.h"
#include "convert/StreamFilter.h"
#include "convert/TargetResolution.h"
#include "fileio/HandleFiles.h"
#include "mouse/MouseServices.h"
#include "platform/CommandLine.h"
#include "platform/files/OutputName.h"
#include "platform/terminal/Console.h"
#include "platform/terminal/ProgressMeter.h"
#include "platform/terminal/TerminalSession.h"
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
    CloseNamed(Run.Replaced);
}

// This pass's input, as opened.
PathString InputPath;

void ChunkLoop() {
    bool metered = StartPassMeter();
    int count;
    do {
        // Read to the end of the file, whatever size was known before.
        count = PassChunk(ChunkSize, ChunkRead::Whole);
        if (metered) MeterTick(count);
    } while (count == ChunkSize);
    if (metered) MeterEnd();
}

void FinishOutput() {
    HandleClose(Run.InHandle);
    Run.InHandle = 0;
    if (Run.UsedScratch) {
        // The new text takes the old file's owner, mode and extended
        // attributes, in that order (a change of owner clears capabilities,
        // a change of mode an ACL's mask), and is on the disk with all of
        // them before it takes the old file's place. An attribute that
        // cannot be kept fails the pass: an ACL is never dropped unsaid.
        const NamedFile& old = Run.Replaced;
        bool adopted = HandleAdoptOwnership(Run.OutHandle, old.Mode, old.Owner, old.Group) &&
                       CopyNamedAttributes(Run.Replaced, Run.OutHandle);
        CloseNamed(Run.Replaced);
        if (!adopted) FailPass("Output file write error");
    }
    // A new output's text too is on the disk before it takes its name: else
    // the name could get there first, and a power cut leave it empty.
    if (!HandleSync(Run.OutHandle)) FailPass("Output file write error");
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
    // The file is whole under its name once the rename is done; a failed
    // flush of the directory only leaves that rename less durable, so it
    // fails nothing.
    if (error == 0) SyncNamedDirectory(Run.Named);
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

// A pass that fails after its output exists takes that output away again,
// so every existing file stays exactly as it was.
void FailPass(std::string_view message) {
    CloseBoth();
    RemoveCleanupPath();
    FailRun(message);
}

// On a terminal, a pass still converting after half a second shows how
// far it is; anywhere else the loop does nothing more per chunk.
bool StartPassMeter() {
    if (!MeterAllowed()) return false;
    std::string_view path = View(InputPath);
    size_t slash = path.rfind('/');
    MeterStart(slash == std::string_view::npos ? path : path.substr(slash + 1), HandleSizeNow(Run.InHandle));
    return true;
}

int PassChunk(int want, ChunkRead read) {
    uint8_t* place = Run.CaseMode == 'M' ? MixedView(Buffer) : UpDownView(Buffer);
    int count = read == ChunkRead::Whole ? HandleReadFull(Run.InHandle, want, place)
                                         : HandleRead(Run.InHandle, want, place);
    if (count < 0) FailPass("Input file read error");
    Buffer.Length = static_cast<uint16_t>(count);
    if (Run.CaseMode == 'M') {
        Buffer.StartFlag = Run.WordStart;
        Run.WordStart = MixedcaseChunk(Buffer);
    } else if (Run.CaseMode == 'U') {
        UpcaseChunk(Buffer);
    } else {
        DowncaseChunk(Buffer);
    }
    if (count > 0 && HandleWriteFull(Run.OutHandle, count, place) != count) FailPass("Output file write error");
    return count;
}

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
    Join(InputPath, Run.InputDir, Run.FileName);
    Run.InHandle = Run.TextIn ? StandardInputHandle : OpenForRead(InputPath);
    if (Run.InHandle < 1) FailRun("file not found- ", View(InputPath));
    if (Run.TextOut) FilterPass();
    // One look for a hole: a file without one takes the chunk loop.
    int sparse = Run.TextIn ? 0 : HandleHasHole(Run.InHandle);
    if (sparse < 0) {
        HandleClose(Run.InHandle);
        FailRun("Input file read error");
    }
    if (Run.ArgTotal == OutputParameter()) {
        ArgText(OutputParameter(), Run.FileName);
        Clear(Run.OutputDir);
    }
    static PathString Given;
    Join(Given, Run.OutputDir, Run.FileName);
    // An empty output parameter names no file: refused before a scratch
    // file is made for a rename that cannot succeed.
    if (IsEmpty(Given)) {
        HandleClose(Run.InHandle);
        FailRun("Output file open error");
    }
    // A symbolic link at the output's name is followed once, here: the file
    // it ends in is the one tested, replaced and given the scratch file
    // beside it, and the link stays as it is.
    if (ResolveOutputName(Given, Run.OutputPath) != 0) {
        HandleClose(Run.InHandle);
        FailRun("Output file open error");
    }

    // Does a file of the output's name exist? Then the text goes to the
    // scratch file first, which takes that name at the end.
    AssignName(Run.Replaced, View(Run.OutputPath));
    if (Run.OutputPath.Overflow) Run.Replaced.Name.Overflow = true;
    OpenNamed(Run.Replaced, 1);
    if (TakeIoError() == 0) {
        // It stays open: its attributes go onto the scratch file at the end.
        Run.UsedScratch = true;
        Assign(Run.SavedName, Run.OutputPath);
    } else if (NameTaken(Run.Replaced)) {
        // Something that cannot be replaced has the name: a read-only file,
        // a directory, a device.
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
        CloseBoth();
        FailRun("Output file open error");
    }

    if (Run.ArgTotal == 0 && Run.Program == ProgramKind::Caseconv) ModePrompt();
    if (Run.TextIn) FilterChunks();
    else if (sparse) SparseWalk();
    else ChunkLoop();
    FinishOutput();
}

int RunProgram(ProgramKind program, int argc, char** argv) {
    AnswerInfoRequest(program, argc, argv);
    // Which streams carry the text decides how the terminal is started.
    Run.Program = program;
    CommandLineStart(argc, argv);
    TextStreams streams = TextStreamsNamed(TargetParameter(), OutputParameter());
    Run.TextIn = streams.In;
    Run.TextOut = streams.Out;
    SignalsStart();
    if (Run.TextOut) BreakEndsAsSignal();
    TerminalCarriesText(Run.TextIn, Run.TextOut);
    ConsoleStart();
    MouseInit();
    ArgText(1, Run.ModeArg);
    Run.ArgTotal = ArgCount();
    if (program == ProgramKind::Mixcase) Run.CaseMode = 'M';
    else if (Run.ArgTotal >= 1) ValidateMode();
    Run.WordStart = 1;
    Run.DirectMode = false;
    Run.Listed = false;
    if (Run.TextIn) {
        Assign(Run.FileName, "-");
        Run.DirectMode = true;
    } else {
        ResolveTarget(TargetParameter(), Run.OutputDir, Run.FileName, Run.DirectMode);
    }
    // Standard output cannot carry a picker and the text both.
    if (Run.TextOut && !Run.DirectMode) FailRun("file not found- ", ArgView(TargetParameter()));
    if (!Run.DirectMode) InteractiveRun();
    if (!IsEmpty(Run.FileName)) ConvertPass();
    ShowCreditsAndExit();
}
