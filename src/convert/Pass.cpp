#include "convert/Pass.h"

#include "fileio/HandleFiles.h"
#include "platform/FailureLine.h"
#include "platform/files/DosErrors.h"
#include "platform/files/OutputName.h"
#include "platform/files/PathServices.h"
#include "platform/SignalHold.h"
#include "platform/Signals.h"
#include "platform/terminal/ProgressMeter.h"
#include "platform/terminal/Console.h"

#include <cstring>

namespace {

ConvBuffer Buffer;

// Bytes written between two starts of the new text's writeback.
constexpr int64_t WritebackStep = 8 * 1024 * 1024;

// The scratch file lies beside the output, so that taking the output's
// name is one rename within one directory.
void ScratchBeside(const PathString& output, PathString& scratch) {
    Assign(scratch, SplitDirectoryName(View(output)).Directory);
    if (output.Overflow) scratch.Overflow = true;
    Append(scratch, ScratchName);
}

void CloseBoth(Pass& pass) {
    if (pass.InHandle >= 1) HandleClose(pass.InHandle);
    if (pass.OutHandle >= 1) HandleClose(pass.OutHandle);
    pass.InHandle = pass.OutHandle = 0;
    CloseNamed(pass.Replaced);
}

int DosOf(int result) { return result < 0 ? -result : 0; }

// The few bytes of a character that UTF-8 held back at a chunk's end.
bool WriteHeld(Pass& pass, const uint8_t* bytes, int count) {
    if (count == 0) return true;
    int written = HandleWriteFull(pass.OutHandle, count, bytes);
    if (written == count) return true;
    return FailPass(pass, PassEnd::WriteFailed, DosOf(written), HandleHostError());
}

// The scratch file that was found taken, for the reason that says how to
// remove it.
PathString TakenScratch;
PathString Here;
char ScratchReason[2 * PathMax + 200];

std::string_view TakenScratchReason() {
    size_t at = 0;
    auto put = [&](std::string_view text) {
        size_t room = sizeof ScratchReason - at;
        size_t n = text.size() < room ? text.size() : room;
        text.copy(ScratchReason + at, n);
        at += n;
    };
    DirectoryAndName taken = SplitDirectoryName(View(TakenScratch));
    put("the scratch file ");
    put(taken.Name);
    put(" is there, from another run converting here or a killed one; if none is running, remove it: rm '");
    // In the shell's own words: './' for the current directory, and each
    // quote of the path closed, escaped and opened again.
    std::string_view directory = taken.Directory;
    ExpandPath("", Here);
    if (directory.empty() || directory == View(Here)) directory = "./";
    for (char c : directory) put(c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1));
    put(taken.Name);
    put("'");
    return {ScratchReason, at};
}

}  // namespace

std::string_view PassMessage(PassEnd end) {
    switch (end) {
    case PassEnd::NotFound: return "file not found- ";
    case PassEnd::ReadFailed: return "Input file read error";
    case PassEnd::OpenFailed: return "Output file open error";
    case PassEnd::WriteFailed:
    case PassEnd::Changed: return "Output file write error";
    case PassEnd::Done:
    case PassEnd::RenameFailed: break;
    }
    return {};
}

std::string_view PassReason(const PassOutcome& outcome) {
    if (outcome.End == PassEnd::Changed) return "changed by another program meanwhile, left as it is";
    if (outcome.End == PassEnd::OpenFailed && outcome.DosCode == DosFileExists) return TakenScratchReason();
    if (outcome.HostError != 0) return HostReason(outcome.HostError);
    std::string_view message = PassMessage(outcome.End);
    return message.empty() ? "Runtime error" : message;
}

void PassBegin(Pass& pass) {
    pass.InHandle = pass.OutHandle = 0;
    pass.Unstarted = 0;
    pass.UsedScratch = false;
    pass.HeldNul = false;
    pass.Carried = {};
    pass.Outcome = {};
}

// A pass that fails after its output exists takes that output away again,
// so every existing file stays exactly as it was.
bool FailPass(Pass& pass, PassEnd end, int dosCode, int hostError) {
    CloseBoth(pass);
    RemoveCleanupPath();
    pass.Outcome = {end, dosCode, hostError};
    return false;
}

bool FailScratchTaken(Pass& pass, const PathString& scratch) {
    Assign(TakenScratch, scratch);
    return FailPass(pass, PassEnd::OpenFailed, DosFileExists);
}

bool OpenInput(Pass& pass) {
    pass.InHandle = pass.TextIn ? StandardInputHandle : OpenForRead(pass.InputPath);
    if (pass.InHandle < 1) return FailPass(pass, PassEnd::NotFound, DosOf(pass.InHandle), HandleHostError());
    return true;
}

bool OpenOutput(Pass& pass) {
    // An empty output parameter names no file: refused before a scratch
    // file is made for a rename that cannot succeed.
    if (IsEmpty(pass.OutputName)) return FailPass(pass, PassEnd::OpenFailed);
    // A symbolic link at the output's name is followed once, here: the file
    // it ends in is the one tested, replaced and given the scratch file
    // beside it, and the link stays as it is.
    int resolved = ResolveOutputName(pass.OutputName, pass.OutputPath);
    if (resolved != 0) return FailPass(pass, PassEnd::OpenFailed, resolved);

    // Does a file of the output's name exist? Then the text goes to the
    // scratch file first, which takes that name at the end.
    AssignName(pass.Replaced, View(pass.OutputPath));
    if (pass.OutputPath.Overflow) pass.Replaced.Name.Overflow = true;
    int opened = OpenNamed(pass.Replaced, 1);
    if (opened == 0) {
        // It stays open: its attributes go onto the scratch file at the end.
        pass.UsedScratch = true;
        Assign(pass.SavedName, pass.OutputPath);
    } else if (NameTaken(pass.Replaced)) {
        // Something that cannot be replaced has the name: a read-only file,
        // a directory, a device.
        return FailPass(pass, PassEnd::OpenFailed, opened);
    }
    // A new output is written under the scratch name too, so that a run
    // killed half way never leaves half a file under the output's name.
    ScratchBeside(pass.OutputPath, pass.ScratchPath);
    Append(pass.ScratchPath, pass.ScratchTail);
    // A new output is made with its final permission bits, as a copy by
    // the host's own tools is: the source's (text from standard input has
    // none), less the umask, so the copy is never more readable than the
    // source, not even for a moment.
    uint32_t permissions = NewFilePermissions;
    if (!pass.UsedScratch && !pass.TextIn) {
        int bits = HandlePermissions(pass.InHandle);
        if (bits < 0) return FailPass(pass, PassEnd::ReadFailed, -bits, HandleHostError());
        permissions = static_cast<uint32_t>(bits);
    }
    HoldSignals();
    pass.OutHandle = pass.UsedScratch ? CreatePrivateForWrite(pass.ScratchPath)
                                      : CreateForWriteWith(pass.ScratchPath, permissions);
    int created = pass.OutHandle;
    int reason = created < 1 ? HandleHostError() : 0;
    if (created >= 1) RegisterCleanupPath(pass.ScratchPath.Text);
    ReleaseSignals();
    if (DosOf(created) == DosFileExists) Assign(TakenScratch, pass.ScratchPath);
    if (created < 1) return FailPass(pass, PassEnd::OpenFailed, DosOf(created), reason);
    return true;
}

// On a terminal, a pass still converting after half a second shows how
// far it is; anywhere else the loop does nothing more per chunk.
bool StartPassMeter(Pass& pass) {
    if (!MeterAllowed()) return false;
    MeterStart(SplitDirectoryName(View(pass.InputPath)).Name, HandleSizeNow(pass.InHandle));
    return true;
}

int PassChunk(Pass& pass, int want, ChunkRead read) {
    uint8_t* place = pass.CaseMode == 'M' ? MixedView(Buffer) : UpDownView(Buffer);
    int count = read == ChunkRead::Whole ? HandleReadFull(pass.InHandle, want, place)
                                         : HandleRead(pass.InHandle, want, place);
    if (count < 0) {
        FailPass(pass, PassEnd::ReadFailed, -count, HandleHostError());
        return -1;
    }
    if (pass.WatchNul && count > 0 && std::memchr(place, 0, static_cast<size_t>(count)) != nullptr) pass.HeldNul = true;
    Buffer.Length = static_cast<uint16_t>(count);
    int out = count;
    if (pass.Utf8) {
        bool ends = read == ChunkRead::Whole ? count < want : count == 0;
        Utf8Ready ready = Utf8CaseChunk(Buffer, pass.CaseMode, pass.WordStart, pass.Carried, ends);
        if (!WriteHeld(pass, ready.Head, ready.HeadCount)) return -1;
        out = ready.Body;
    } else if (pass.CaseMode == 'M') {
        Buffer.StartFlag = pass.WordStart;
        pass.WordStart = MixedcaseChunk(Buffer);
    } else if (pass.CaseMode == 'U') {
        UpcaseChunk(Buffer);
    } else {
        DowncaseChunk(Buffer);
    }
    if (out > 0) {
        int written = HandleWriteFull(pass.OutHandle, out, place);
        if (written != out) {
            FailPass(pass, PassEnd::WriteFailed, DosOf(written), HandleHostError());
            return -1;
        }
        // The new text is flushed before it takes its name: its writeback
        // starts as it is written, so the disk works while the rest is
        // converted and the flush at the end finds most of it done.
        pass.Unstarted += out;
        if (pass.Unstarted >= WritebackStep && !pass.TextOut) {
            HandleStartWriteback(pass.OutHandle);
            pass.Unstarted = 0;
        }
    }
    return count;
}

bool PassCarryOut(Pass& pass) {
    int held = pass.Carried.Count;
    pass.Carried.Count = 0;
    if (held > 0) pass.WordStart = 1;  // no character, so no letter
    return WriteHeld(pass, pass.Carried.Bytes, held);
}

void CloseInput(Pass& pass) {
    HandleClose(pass.InHandle);
    pass.InHandle = 0;
}

bool AdoptReplaced(Pass& pass) {
    if (!pass.UsedScratch) return true;
    // The new text takes the old file's owner, mode and extended
    // attributes, in that order (a change of owner clears capabilities, a
    // change of mode an ACL's mask). An attribute that cannot be kept fails
    // the pass: an ACL is never dropped unsaid.
    const NamedFile& old = pass.Replaced;
    bool adopted = HandleAdoptOwnership(pass.OutHandle, old.Mode, old.Owner, old.Group) &&
                   CopyNamedAttributes(pass.Replaced, pass.OutHandle);
    int reason = adopted ? 0 : HandleHostError();
    CloseNamed(pass.Replaced);
    if (!adopted) return FailPass(pass, PassEnd::WriteFailed, 0, reason);
    return true;
}

bool SyncOutput(Pass& pass) {
    // Replacement or new, the text is on the disk before it takes its
    // name: a name never stands for an empty file after a power cut.
    if (!HandleSync(pass.OutHandle)) return FailPass(pass, PassEnd::WriteFailed, 0, HandleHostError());
    return true;
}

bool SettleOutput(Pass& pass) { return AdoptReplaced(pass) && SyncOutput(pass); }

bool CloseOutput(Pass& pass) {
    bool closed = HandleClose(pass.OutHandle);
    int reason = closed ? 0 : HandleHostError();
    pass.OutHandle = 0;
    if (!closed) return FailPass(pass, PassEnd::WriteFailed, 0, reason);
    return true;
}

bool NameOutput(Pass& pass) {
    // One rename gives the output its name: at every moment that name holds
    // the old text or the whole new text (or, for a new output, nothing).
    HoldSignals();
    if (pass.UsedScratch) {
        // The file replaced must be the one found at the start, unwritten
        // since: another program's file put there meanwhile, or text it
        // added (to the input too, in place), is never lost under the new
        // text. No host call renames only over a given file, so one put
        // there between this look and the rename is still replaced.
        int changed = NamedChanged(pass.Replaced);
        int reason = changed < 0 ? HandleHostError() : 0;
        if (changed != 0) {
            ReleaseSignals();
            return FailPass(pass, changed < 0 ? PassEnd::WriteFailed : PassEnd::Changed, 0, reason);
        }
    }
    AssignName(pass.Named, View(pass.ScratchPath));
    int error = pass.UsedScratch ? RenameNamed(pass.Named, View(pass.SavedName))
                                 : RenameNamedNoReplace(pass.Named, View(pass.OutputPath));
    int reason = error != 0 ? HandleHostError() : 0;
    if (error == 0) ForgetCleanupPath();
    else RemoveCleanupPath();
    ReleaseSignals();
    if (error != 0) {
        pass.Outcome = {PassEnd::RenameFailed, error, reason};
        return false;
    }
    // The file is whole under its name once the rename is done; a failed
    // flush of the directory only leaves that rename less durable, so it
    // fails nothing.
    if (!pass.DirectoryLater) SyncNamedDirectory(pass.Named);
    return true;
}

bool FinishOutput(Pass& pass) {
    CloseInput(pass);
    return SettleOutput(pass) && CloseOutput(pass) && NameOutput(pass);
}
