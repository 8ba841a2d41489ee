#include "pass/Pass.h"

#include "transforms/Utf8FullCase.h"
#include "fileio/HandleFiles.h"
#include "platform/FailureLine.h"
#include "platform/HostReason.h"
#include "platform/QuotedName.h"
#include "platform/files/CopyAccess.h"
#include "platform/files/DosErrors.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/files/PathServices.h"
#include "platform/ProcessId.h"
#include "platform/SignalHold.h"
#include "platform/terminal/ProgressMeter.h"
#include "platform/terminal/Console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

ConvBuffer Buffer;

// Bytes written between two starts of the new text's writeback.
constexpr int64_t WritebackStep = 8 * 1024 * 1024;
// Names a pass tries for its scratch file before it gives up.
constexpr int OwnNameTries = 100;
// The run's own scratch names, one number after another.
int OwnNameCount = 0;
int OwnProcess = 0;

void CloseBoth(Pass& pass) {
    if (pass.ReplacedDescriptor >= 0 && pass.ReplacedDescriptor != DescriptorOfHandle(pass.InHandle))
        HandleClose(HandleOfDescriptor(pass.ReplacedDescriptor));
    pass.ReplacedDescriptor = -1;
    if (pass.InHandle >= 1) HandleClose(pass.InHandle);
    if (pass.OutHandle >= 1) HandleClose(pass.OutHandle);
    pass.InHandle = pass.OutHandle = 0;
    pass.Scratch.Writing = false;  // closed as OutHandle
}

int DosOf(int result) { return result < 0 ? -result : 0; }
// The program's own refusals are access denied, as the host's would be.
int DosOfError(int error) {
    if (error == 0) return 0;
    return IsOwnRefusal(error) ? DosAccessDenied : DosErrorFromErrno(error);
}

// The few bytes of a character that UTF-8 held back at a chunk's end.
bool WriteHeld(Pass& pass, const uint8_t* bytes, int count) {
    if (count == 0) return true;
    int written = HandleWriteFull(pass.OutHandle, count, bytes);
    if (written == count) return true;
    return FailPass(pass, PassEnd::WriteFailed, DosOf(written), HandleHostError());
}

// The directory part of the output's place as text.
std::string_view PlaceDirectory(const OutputPlace& place) {
    return View(place.Path).substr(0, static_cast<size_t>(place.Path.Length - place.Name.Length));
}

PathString Here;
PathString LeftPath;
char ReasonText[QuotedNameMax(PathMax + 1) + 400];

// The reason as the outcome alone gives it.
std::string_view OutcomeReason(const PassOutcome& outcome) {
    if (outcome.End == PassEnd::Changed && outcome.HostError == 0)
        return "changed by another program meanwhile, left as it is";
    // The program's own refusals have their words there too.
    if (outcome.HostError != 0) return HostReason(outcome.HostError);
    std::string_view message = PassMessage(outcome.End);
    return message.empty() ? "Runtime error" : message;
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

std::string_view PassReason(const Pass& pass, std::string_view why) {
    const PassOutcome& outcome = pass.Outcome;
    if (why.empty()) why = OutcomeReason(outcome);
    if (!outcome.Named && outcome.LeftError == 0) return why;
    size_t at = 0;
    auto put = [&](std::string_view text) {
        size_t room = sizeof ReasonText - at;
        size_t n = text.size() < room ? text.size() : room;
        text.copy(ReasonText + at, n);
        at += n;
    };
    if (outcome.Named) put("converted, but its directory could not be flushed: ");
    put(why);
    if (outcome.LeftError != 0) {
        // The file left named in the shell's own words, './' for the
        // current directory, quoted as a name on the line is (so no byte
        // of the path acts on the terminal).
        put("; its scratch file ");
        std::string_view directory = PlaceDirectory(pass.Output);
        ExpandPath("", Here);
        if (directory.empty() || directory == View(Here)) directory = "./";
        Assign(LeftPath, directory);
        Append(LeftPath, View(pass.Scratch.Name));
        if (!LeftPath.Overflow && sizeof ReasonText - at >= QuotedNameMax(View(LeftPath).size()))
            at += QuoteName(View(LeftPath), ReasonText + at);
        else
            put(View(pass.Scratch.Name));
        put(" is left, as it could not be removed: ");
        put(HostReason(outcome.LeftError));
    }
    return {ReasonText, at};
}

bool ShortOfRoom(const PassOutcome& outcome) {
    int e = outcome.HostError;
    return e == ENOSPC || e == EDQUOT || e == EMFILE || e == ENFILE;
}

void PassBegin(Pass& pass) {
    pass.InHandle = pass.OutHandle = 0;
    pass.ReplacedDescriptor = -1;
    pass.OpenedSize = -1;
    pass.Unstarted = 0;
    pass.UsedScratch = false;
    pass.HeldNul = false;
    pass.Unwritten = 0;
    pass.Output.Directory = nullptr;
    pass.Carried = {};
    pass.Outcome = {};
}

void EndPass(Pass& pass) {
    CloseDirectory(pass.BaseDirectory);
    CloseDirectory(pass.LinkedDirectory);
}

// A pass that fails after its output exists takes that output away again,
// so every existing file stays exactly as it was.
bool FailPass(Pass& pass, PassEnd end, int dosCode, int hostError) {
    CloseBoth(pass);
    int left = RemoveScratch(pass.Scratch);
    EndPass(pass);
    pass.Outcome = {end, dosCode, hostError, left};
    return false;
}

namespace {

// The directory that holds OutputName, opened once for the whole pass
// (or handed in), and the name resolved in it to the entry the pass makes
// or replaces.
int PlaceOutput(Pass& pass) {
    DirectoryAndName named = SplitDirectoryName(View(pass.OutputName));
    if (pass.OutputName.Overflow) return ENAMETOOLONG;
    const HostDirectory* base = pass.NamedDirectory;
    if (base == nullptr) {
        int error = OpenDirectory(named.Directory, pass.BaseDirectory);
        if (error != 0) return error;
        base = &pass.BaseDirectory;
    }
    return ResolveOutputName(*base, named.Directory, named.Name, pass.LinkedDirectory, pass.Output);
}

// The entry opened at the output's place, for the pass: it must be the one
// its name was resolved to (and the link rule applied to).
int OpenPlaced(Pass& pass, bool write, int& fd) {
    pass.Replaced = pass.Output.Found ? pass.Output.Entry : FileIdentity{};
    int error = OpenFileAt(*pass.Output.Directory, pass.Output.Name.Text, write, false, fd, pass.Replaced);
    if (error == 0 && pass.Output.Found && !SameFile(pass.Output.Entry, pass.Replaced)) {
        HandleClose(HandleOfDescriptor(fd));
        error = EntryChanged;
    }
    return error;
}

// The input as it was named, walked from the start-up directory.
const PathString& InputAsNamed(const Pass& pass) { return IsEmpty(pass.InputName) ? pass.InputPath : pass.InputName; }

// In place the input is the entry the output's name resolves to, opened
// relative to the directory that will take the new text, so the file
// replaced at the end can only be the file read. It opens for reading
// only, so a file left as it is was never open for writing (no watcher
// sees it written, no lease is broken), and the test that it may be
// replaced is made on the open file, with the reason an open for writing
// would give.
bool OpenInPlace(Pass& pass) {
    int error = PlaceOutput(pass);
    int fd = -1;
    if (error == 0) error = OpenPlaced(pass, false, fd);
    if (error == 0) {
        error = WritableCheck(fd);
        if (error != 0) HandleClose(HandleOfDescriptor(fd));
    }
    if (error == 0) {
        pass.InHandle = HandleOfDescriptor(fd);
        pass.ReplacedDescriptor = fd;
        pass.OpenedSize = pass.Replaced.Size;
        pass.UsedScratch = true;
        // Named by a path of its own, the file that path leads to must be
        // this one: no link on it that the rule refuses stands for it.
        if (!IsEmpty(pass.InputName) && !SplitDirectoryName(View(pass.InputName)).Directory.empty()) {
            int named = OpenForRead(pass.InputName);
            if (named < 1) return FailPass(pass, PassEnd::NotFound, DosOf(named), HandleHostError());
            bool same = HandleSameFile(named, pass.InHandle);
            HandleClose(named);
            if (!same) return FailPass(pass, PassEnd::Changed);
        }
        return true;
    }
    if (error == EntryChanged) return FailPass(pass, PassEnd::Changed);
    // Why: the input's own reason where it does not open as named, else
    // the output's (a read-only file, a link that leads nowhere usable).
    int in = OpenForRead(InputAsNamed(pass));
    if (in < 1) return FailPass(pass, PassEnd::NotFound, DosOf(in), HandleHostError());
    HandleClose(in);
    return FailPass(pass, PassEnd::OpenFailed, DosOfError(error), error);
}

}  // namespace

bool OpenInput(Pass& pass) {
    if (pass.TextIn) {
        pass.InHandle = StandardInputHandle;
        return true;
    }
    if (pass.InPlace) return OpenInPlace(pass);
    pass.InHandle = OpenForRead(InputAsNamed(pass));
    if (pass.InHandle < 1) return FailPass(pass, PassEnd::NotFound, DosOf(pass.InHandle), HandleHostError());
    pass.OpenedSize = HandleSizeNow(pass.InHandle);
    return true;
}

bool OpenOutput(Pass& pass) {
    if (!pass.InPlace || pass.TextIn) {
        // An empty output parameter names no file: refused before a
        // scratch file is made for a rename that cannot succeed.
        if (IsEmpty(pass.OutputName)) return FailPass(pass, PassEnd::OpenFailed, DosFileNotFound, ENOENT);
        // A symbolic link at the output's name is followed once, here: the
        // file it ends in is the one tested, replaced and given the scratch
        // file beside it, and the link stays as it is.
        int error = PlaceOutput(pass);
        if (error != 0) return FailPass(pass, PassEnd::OpenFailed, DosOfError(error), error);
        // Does a file of the output's name exist? Then the text goes to the
        // scratch file first, which takes that name at the end. It stays
        // open: its attributes go onto the new text.
        int fd = -1;
        error = OpenPlaced(pass, true, fd);
        if (error == 0) {
            pass.ReplacedDescriptor = fd;
            pass.UsedScratch = true;
        } else if (error == EntryChanged) {
            return FailPass(pass, PassEnd::Changed);
        } else if (error != ENOENT) {
            // Something that cannot be replaced has the name: a read-only
            // file, a directory, a device.
            return FailPass(pass, PassEnd::OpenFailed, DosOfError(error), error);
        }
    }
    // The new text of another user's file would be this user's, and in a
    // group the user is not in, in the user's group (whose members the old
    // file may have kept out): only the privileged can give them back.
    // Refused before anything is made.
    if (pass.UsedScratch && !HandleMayKeepOwner(pass.Replaced.Owner))
        return FailPass(pass, PassEnd::OpenFailed, DosAccessDenied, OwnedByAnotherUser);
    if (pass.UsedScratch && !HandleMayKeepGroup(pass.Replaced.Group))
        return FailPass(pass, PassEnd::OpenFailed, DosAccessDenied, InAnotherGroup);
    const HostDirectory& directory = *pass.Output.Directory;
    // A replacement is its owner's alone until it takes the replaced
    // file's mode; a copy has only its source's owner bits until it takes
    // the source's access, so neither is ever more readable than it will
    // end, not even for a moment (a setgid directory's group and its
    // default ACL come with the new file). Text from standard input has no
    // source: it is made as any new file, 0666 less the umask.
    uint32_t permissions = NewFilePermissions;
    if (pass.UsedScratch) {
        permissions = 0600;
    } else if (!pass.TextIn) {
        int bits = HandlePermissions(pass.InHandle);
        if (bits < 0) return FailPass(pass, PassEnd::ReadFailed, -bits, HandleHostError());
        permissions = static_cast<uint32_t>(bits) & 0700;
    }
    // A new output is written under the scratch name too, so that a run
    // killed half way never leaves half a file under the output's name.
    // The scratch file lies beside the output, so that taking the
    // output's name is one step within one directory.
    // Its name is the run's own (the process id and a number), so that
    // runs side by side in one directory never meet; an entry of that name
    // already there (a killed run's whose process id has come round again,
    // or one planted) is passed by for the next and left as it is.
    if (OwnProcess == 0) OwnProcess = OwnProcessId();
    int error = 0;
    for (int tries = 0;; ++tries) {
        char name[64];
        int n = std::snprintf(name, sizeof name, "%s.%d.%d", ScratchName.data(), OwnProcess, OwnNameCount++);
        error = CreateScratch(pass.Scratch, directory, std::string_view(name, static_cast<size_t>(n)), permissions);
        if (error != EEXIST || tries == OwnNameTries) break;
    }
    if (error != 0) return FailPass(pass, PassEnd::OpenFailed, DosOfError(error), error);
    pass.OutHandle = HandleOfDescriptor(pass.Scratch.Descriptor);
    return true;
}

// On a terminal, a pass still converting after half a second shows how
// far it is; anywhere else the loop does nothing more per chunk.
bool StartPassMeter(Pass& pass) {
    if (!MeterAllowed()) return false;
    MeterStart(SplitDirectoryName(View(pass.InputPath)).Name, HandleSizeNow(pass.InHandle));
    return true;
}

namespace {

// A chunk as it was read, for the pass that leaves an unchanged file alone.
uint8_t Original[ChunkSize];

// The input's first Unwritten bytes, which converted to themselves, into
// the output just made.
bool CopyUnwritten(Pass& pass) {
    for (int64_t at = 0; at < pass.Unwritten;) {
        int want = pass.Unwritten - at < ChunkSize ? static_cast<int>(pass.Unwritten - at) : ChunkSize;
        int count = HandleReadAt(pass.InHandle, at, want, Original);
        if (count < 0) return FailPass(pass, PassEnd::ReadFailed, -count, HandleHostError());
        if (count != want) return FailPass(pass, PassEnd::Changed);  // cut short meanwhile
        int written = HandleWriteFull(pass.OutHandle, count, Original);
        if (written != count) return FailPass(pass, PassEnd::WriteFailed, DosOf(written), HandleHostError());
        at += count;
    }
    pass.Unstarted += pass.Unwritten;
    return true;
}

// With Full: the text as read (the bytes held back in front of the chunk),
// and the text it becomes, which may be longer.
uint8_t FullIn[Utf8HeldMax + ChunkSize];
uint8_t FullOut[Utf8FullRoom(ChunkSize)];

// Starts the new text's writeback every WritebackStep bytes.
void NoteWritten(Pass& pass, int out) {
    pass.Unstarted += out;
    if (pass.Unstarted >= WritebackStep && !pass.TextOut) {
        HandleStartWriteback(pass.OutHandle);
        pass.Unstarted = 0;
    }
}

// PassChunk by the full case mappings, for the chunk read into Buffer. A
// file is left unchanged only when each chunk's text comes out as the very
// bytes it was read as, so the text up to there is the input's own, to
// copy as it stands.
int PassFullChunk(Pass& pass, int count, bool ends) {
    Utf8FullReady ready = Utf8FullCaseOver(Buffer, pass.CaseMode, pass.Turkic, pass.WordStart, pass.Carried, ends,
                                           FullIn, FullOut);
    int out = ready.Count, taken = ready.Taken;
    if (pass.LeaveUnchanged && pass.OutHandle < 1) {
        if (out == taken && std::memcmp(FullOut, FullIn, static_cast<size_t>(out)) == 0) {
            pass.Unwritten += taken;
            return count;
        }
        if (!OpenOutput(pass) || !CopyUnwritten(pass)) return -1;
    }
    // A chunk's text may grow past what one write takes.
    for (int at = 0; at < out;) {
        int piece = out - at < ChunkSize ? out - at : ChunkSize;
        int written = HandleWriteFull(pass.OutHandle, piece, FullOut + at);
        if (written != piece) {
            FailPass(pass, PassEnd::WriteFailed, DosOf(written), HandleHostError());
            return -1;
        }
        NoteWritten(pass, piece);
        at += piece;
    }
    return count;
}

}  // namespace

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
    if (pass.Full) return PassFullChunk(pass, count, read == ChunkRead::Whole ? count < want : count == 0);
    if (pass.LeaveUnchanged && pass.OutHandle < 1 && count > 0) std::memcpy(Original, place, static_cast<size_t>(count));
    int out = count;
    Utf8Ready ready{};
    uint8_t carried[sizeof pass.Carried.Bytes];
    std::memcpy(carried, pass.Carried.Bytes, sizeof carried);
    if (pass.Utf8) {
        bool ends = read == ChunkRead::Whole ? count < want : count == 0;
        ready = Utf8CaseChunk(Buffer, pass.CaseMode, pass.WordStart, pass.Carried, ends);
        out = ready.Body;
    } else if (pass.CaseMode == 'M') {
        Buffer.StartFlag = pass.WordStart;
        pass.WordStart = MixedcaseChunk(Buffer);
    } else if (pass.CaseMode == 'U') {
        UpcaseChunk(Buffer);
    } else {
        DowncaseChunk(Buffer);
    }
    if (pass.LeaveUnchanged && pass.OutHandle < 1) {
        // No byte changed so far: no output yet. What this chunk gives (the
        // character held back from the chunk before, then its own first
        // bytes) is compared with the bytes read at those places; at the
        // first that changes, the output is made and the text before it,
        // the input's own, copied in.
        bool same = std::memcmp(ready.Head, carried, static_cast<size_t>(ready.HeadCount)) == 0 &&
                    std::memcmp(Original, place, static_cast<size_t>(out)) == 0;
        if (same) {
            pass.Unwritten += ready.HeadCount + out;
            return count;
        }
        if (!OpenOutput(pass) || !CopyUnwritten(pass)) return -1;
    }
    if (!WriteHeld(pass, ready.Head, ready.HeadCount)) return -1;
    if (out > 0) {
        int written = HandleWriteFull(pass.OutHandle, out, place);
        if (written != out) {
            FailPass(pass, PassEnd::WriteFailed, DosOf(written), HandleHostError());
            return -1;
        }
        // The new text is flushed before it takes its name: its writeback
        // starts as it is written, so the disk works while the rest is
        // converted and the flush at the end finds most of it done.
        NoteWritten(pass, out);
    }
    return count;
}

bool PassCarryOut(Pass& pass) {
    if (pass.Carried.Count > 0) {
        // Converted as at the input's end: a cut character passes as it
        // is, a sigma held takes the final form.
        uint8_t carried[sizeof pass.Carried.Bytes];
        std::memcpy(carried, pass.Carried.Bytes, sizeof carried);
        Buffer.Length = 0;
        Utf8Ready ready = Utf8CaseChunk(Buffer, pass.CaseMode, pass.WordStart, pass.Carried, true);
        if (pass.LeaveUnchanged && pass.OutHandle < 1) {
            if (std::memcmp(ready.Head, carried, static_cast<size_t>(ready.HeadCount)) == 0) {
                pass.Unwritten += ready.HeadCount;
                ready.HeadCount = 0;
            } else if (!OpenOutput(pass) || !CopyUnwritten(pass)) {
                return false;
            }
        }
        if (!WriteHeld(pass, ready.Head, ready.HeadCount)) return false;
    }
    pass.Carried.CasedBefore = false;  // a hole's zero bytes are no letters
    return true;
}

bool PassReadWhole(Pass& pass, int64_t read) {
    if (pass.OpenedSize >= 0 && read < pass.OpenedSize) return FailPass(pass, PassEnd::ReadFailed, 0, InputCut);
    return true;
}

bool AdoptReplaced(Pass& pass) {
    if (!pass.UsedScratch) {
        // A copy takes its source's mode, group and ACL: no one who may not
        // read the source reads it.
        if (pass.TextIn) return true;
        int reason = TakeSourceAccess(DescriptorOfHandle(pass.InHandle), DescriptorOfHandle(pass.OutHandle));
        if (reason != 0) return FailPass(pass, PassEnd::WriteFailed, DosOfError(reason), reason);
        return true;
    }
    // The new text takes the old file's owner, mode and extended
    // attributes, in that order (a change of owner clears capabilities, a
    // change of mode an ACL's mask). An attribute that cannot be kept fails
    // the pass: an ACL is never dropped unsaid.
    const FileIdentity& old = pass.Replaced;
    int reason = 0;
    if (!HandleAdoptOwnership(pass.OutHandle, old.Mode, old.Owner, old.Group)) reason = HandleHostError();
    else reason = CopyExtendedAttributes(pass.ReplacedDescriptor, DescriptorOfHandle(pass.OutHandle));
    // In place the descriptor is the input's, closed with it.
    if (pass.ReplacedDescriptor != DescriptorOfHandle(pass.InHandle))
        HandleClose(HandleOfDescriptor(pass.ReplacedDescriptor));
    pass.ReplacedDescriptor = -1;
    if (reason != 0) return FailPass(pass, PassEnd::WriteFailed, DosOfError(reason), reason);
    return true;
}

void CloseInput(Pass& pass) {
    if (pass.ReplacedDescriptor >= 0 && pass.ReplacedDescriptor == DescriptorOfHandle(pass.InHandle))
        pass.ReplacedDescriptor = -1;
    HandleClose(pass.InHandle);
    pass.InHandle = 0;
}

bool SyncOutput(Pass& pass) {
    // Replacement or new, the text is on the disk before it takes its
    // name: a name never stands for an empty file after a power cut.
    if (!HandleSync(pass.OutHandle)) return FailPass(pass, PassEnd::WriteFailed, 0, HandleHostError());
    return true;
}

bool OutputSynced(Pass& pass, int error) {
    if (error != 0) return FailPass(pass, PassEnd::WriteFailed, 0, error);
    return true;
}

bool CloseOutput(Pass& pass) {
    bool closed = HandleClose(pass.OutHandle);
    int reason = closed ? 0 : HandleHostError();
    pass.OutHandle = 0;
    pass.Scratch.Writing = false;
    if (!closed) return FailPass(pass, PassEnd::WriteFailed, 0, reason);
    return true;
}

namespace {

// The new text takes the replaced file's name. Where the file system can
// swap two names in one step, it does, and the file then under the
// scratch name is looked at: the file found at the start with the text it
// had, or another program's, which is swapped back at once, so that it
// keeps its name and nothing of it is lost (a power cut between the two
// swaps leaves it whole under the scratch name). Elsewhere one look before
// a plain rename: a file put there between the two is still replaced.
PassEnd Replace(Pass& pass, int& reason, int& left) {
    const HostDirectory& dir = *pass.Output.Directory;
    const char* name = pass.Output.Name.Text;
    const char* scratch = pass.Scratch.Name.Text;
    FileIdentity found;
    reason = LookAt(dir, name, found);
    if (reason == ENOENT) reason = 0;
    if (reason != 0) return PassEnd::WriteFailed;
    // Its text added to (the input's too, in place), its owner or mode
    // changed, or another file in its place.
    if (found.Kind != FileKind::Regular || !Unchanged(found, pass.Replaced)) return PassEnd::Changed;
    reason = ExchangeAt(dir, scratch, name);
    if (ExchangeRefused(reason)) {
        reason = RenameAt(dir, scratch, name);
        // Another program took the file meanwhile and keeps it: it stays
        // as it is, the new text goes.
        if (HeldByAnother(reason)) return PassEnd::Changed;
        if (reason != 0) return PassEnd::RenameFailed;
        ForgetScratch(pass.Scratch);
        return PassEnd::Done;
    }
    if (reason != 0) return PassEnd::RenameFailed;
    // The swap itself moves the change time: the text is what is compared.
    reason = LookAt(dir, scratch, found);
    bool expected = reason == 0 && found.Kind == FileKind::Regular && SameText(found, pass.Replaced);
    int removal = 0;
    if (expected) {
        reason = removal = RemoveAt(dir, scratch);
        if (reason == 0) {
            ForgetScratch(pass.Scratch);
            return PassEnd::Done;
        }
    }
    // Not the file expected, or the old one would stay under the scratch
    // name: swapped back, the new text is the scratch file again.
    int back = ExchangeAt(dir, scratch, name);
    if (back != 0) {
        // Both names hold a whole text: neither is taken away, and the old
        // one stays under the scratch name, said as left.
        ForgetScratch(pass.Scratch);
        reason = back;
        left = removal != 0 ? removal : back;
        return PassEnd::RenameFailed;
    }
    if (!expected && reason == 0) return PassEnd::Changed;
    return PassEnd::RenameFailed;
}

}  // namespace

bool NameOutput(Pass& pass) {
    // One step gives the output its name: at every moment that name holds
    // the old text or the whole new text (or, for a new output, nothing).
    // The ending signals wait meanwhile, so none takes away a file that has
    // just taken the name.
    HoldSignals();
    int reason = 0;
    int left = 0;
    PassEnd end = PassEnd::Done;
    if (pass.UsedScratch) {
        end = Replace(pass, reason, left);
    } else {
        reason = RenameNoReplaceAt(*pass.Output.Directory, pass.Scratch.Name.Text, pass.Output.Name.Text);
        if (reason == 0) ForgetScratch(pass.Scratch);
        else end = PassEnd::RenameFailed;
    }
    ReleaseSignals();
    if (end == PassEnd::RenameFailed) {
        int removal = RemoveScratch(pass.Scratch);
        EndPass(pass);
        pass.Outcome = {PassEnd::RenameFailed, DosOfError(reason), reason, left != 0 ? left : removal};
        return false;
    }
    if (end != PassEnd::Done) return FailPass(pass, end, 0, reason);
    return true;
}

namespace {

bool SyncOutputDirectory(Pass& pass) {
    // The file is whole under its name once the rename is done, but not
    // for good until its directory is on the disk too: a flush that fails
    // fails the pass, which says the text is converted all the same.
    int error = SyncDirectory(*pass.Output.Directory);
    EndPass(pass);
    if (error != 0) {
        pass.Outcome = {PassEnd::WriteFailed, DosOfError(error), error, 0, true};
        return false;
    }
    return true;
}

}  // namespace

bool FinishOutput(Pass& pass) {
    if (!AdoptReplaced(pass)) return false;
    CloseInput(pass);
    if (!SyncOutput(pass) || !CloseOutput(pass) || !NameOutput(pass)) return false;
    if (pass.DirectoryLater) return true;
    return SyncOutputDirectory(pass);
}
