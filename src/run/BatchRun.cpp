#include "run/BatchRun.h"

#include "pass/ConvertPass.h"
#include "run/ModeRefusal.h"
#include "pass/Pass.h"
#include "fileio/HandleFiles.h"
#include "platform/CommandLine.h"
#include "platform/FailureLine.h"
#include "platform/ProcessId.h"
#include "platform/RunEnd.h"
#include "platform/SignalHold.h"
#include "platform/Signals.h"
#include "platform/files/HostDirectory.h"
#include "platform/files/PathServices.h"
#include "platform/terminal/Console.h"
#include "platform/terminal/ConsoleEnds.h"
#include "platform/terminal/ProgressMeter.h"
#include "platform/terminal/TerminalSession.h"

#include <cerrno>
#include <cstdio>

namespace {

// Small files are committed in groups: their new texts are written, and
// one flush then puts all of them on the disk together before any takes
// its name. A group ends at GroupLimit files, at another directory, at a
// file reached twice and before any file that is not small, which is
// converted and committed on its own.
constexpr int GroupMax = 256;
constexpr int64_t SmallMax = 256 * 1024;
// Descriptors kept for what is not a group's new text: the standard
// streams, the directory, the input, a link's directory, the terminal.
constexpr int DescriptorsAside = 10;

// One record per new text in flight and one for the file under way.
Pass Records[GroupMax + 1]{};
Pass* Order[GroupMax + 1];  // the group's members first, then the file under way
int GroupCount = 0;
int GroupLimit = GroupMax;
bool Failed[GroupMax];
// The directory of the files under way, as named and held open: every
// step on their names is taken relative to it.
HostDirectory Directory{};
PathString DirectoryText{};
int DirectoryError = 0;  // why it did not open: each pass then tries its own

char CaseMode = 'U';
bool Utf8 = false;
bool Full = false;
bool Turkic = false;

bool AnyNotConverted = false;

// Each line is said when it happens, once, and stays where it was said.
void NotConverted(const Pass& pass) {
    AnyNotConverted = true;
    SayFailure(View(pass.InputPath), PassReason(pass));
}

constexpr std::string_view BinaryReason = "binary, left as it is";

// The group's new texts take their names: flushed (each took its
// attributes as it was written), then each given its name, then the
// directory flushed once. A member that fails gets its line and the others
// go on. The record of the file under way becomes the first.
int GroupHandles[GroupMax];
int SyncErrors[GroupMax];

void CommitGroup() {
    // Each new text is flushed on its own, but all at once: the group's
    // flushes share their journal commit, none waits for another
    // program's writes to the same file system (as a flush of the whole
    // file system would), and each failure is its own file's.
    for (int i = 0; i < GroupCount; ++i) GroupHandles[i] = Order[i]->OutHandle;
    HandleSyncEach(GroupHandles, GroupCount, SyncErrors);
    for (int i = 0; i < GroupCount; ++i) {
        Pass& member = *Order[i];
        Failed[i] = !(OutputSynced(member, SyncErrors[i]) && CloseOutput(member));
    }
    bool named = false;
    // One hold for all the renames, not one each: the ending signals wait
    // for the whole group to take its names.
    HoldSignals();
    for (int i = 0; i < GroupCount; ++i) {
        Pass& member = *Order[i];
        if (!Failed[i] && CommitOutput(member)) named = true;
        else Failed[i] = true;
    }
    ReleaseSignals();
    // Until the directory is on the disk, no rename in it is for good.
    int flushed = named ? SyncDirectory(Directory) : 0;
    for (int i = 0; i < GroupCount; ++i) {
        Pass& member = *Order[i];
        if (!Failed[i] && flushed != 0) member.Outcome = {PassEnd::WriteFailed, 0, flushed, 0, true};
        if (Failed[i] || flushed != 0) NotConverted(member);
        EndPass(member);
    }
    Pass* underWay = Order[GroupCount];
    Order[GroupCount] = Order[0];
    Order[0] = underWay;
    GroupCount = 0;
}

// Lines come in the order of the files: the group before a failed file
// commits first.
void Refuse(const Pass& pass) {
    if (GroupCount > 0) CommitGroup();
    NotConverted(pass);
}

// A binary file is left as it is, its line said and the batch going on;
// a new text begun for it that could not be removed is a failure.
void LeftBinary(Pass& pass, std::string_view name) {
    FailPass(pass, PassEnd::Done);
    if (GroupCount > 0) CommitGroup();
    if (pass.Outcome.LeftError != 0) AnyNotConverted = true;
    SayFailure(name, PassReason(pass, BinaryReason));
}

// The group's files share one directory as named, so a file reached twice
// (named twice, through a hard link or a symbolic link) is one of theirs.
bool InGroup(const FileIdentity& file) {
    for (int i = 0; i < GroupCount; ++i)
        if (SameFile(Order[i]->Replaced, file)) return true;
    return false;
}

// The directory of name, held open for the files that follow in it.
void EnterDirectory(std::string_view directory) {
    if ((IsOpen(Directory) || DirectoryError != 0) && directory == View(DirectoryText)) return;
    if (GroupCount > 0) CommitGroup();
    Assign(DirectoryText, directory);
    DirectoryError = OpenDirectory(directory, Directory);
}

void ConvertFile(std::string_view name, bool retried = false);

// A file that failed for want of room or descriptors that the group holds
// is tried again alone: the batch never fails a file for its own sake.
bool TriedAgain(Pass& pass, std::string_view name, bool retried) {
    if (retried || GroupCount == 0 || !ShortOfRoom(pass.Outcome)) return false;
    CommitGroup();
    ConvertFile(name, true);
    return true;
}

void ConvertFile(std::string_view name, bool retried) {
    EnterDirectory(SplitDirectoryName(name).Directory);
    Pass& pass = *Order[GroupCount];
    Assign(pass.InputPath, name);
    Assign(pass.OutputName, name);
    pass.CaseMode = CaseMode;
    pass.AskMode = nullptr;
    pass.TextIn = pass.TextOut = false;
    pass.InPlace = true;
    pass.Utf8 = Utf8;
    pass.Full = Full;
    pass.Turkic = Turkic;
    pass.WordStart = 1;  // each file a run of its own
    pass.NamedDirectory = IsOpen(Directory) ? &Directory : nullptr;
    pass.WatchNul = true;
    pass.LeaveUnchanged = true;
    pass.DirectoryLater = true;
    PassBegin(pass);

    if (!OpenInput(pass)) {
        if (TriedAgain(pass, name, retried)) return;
        return Refuse(pass);
    }
    // The same file as one of the group's: converted after the group is
    // committed, as a single run after another would convert it.
    if (InGroup(pass.Replaced)) {
        FailPass(pass, PassEnd::Done);
        CommitGroup();
        return ConvertFile(name, retried);
    }
    int sparse = HandleHasHole(pass.InHandle);
    if (sparse < 0) {
        FailPass(pass, PassEnd::ReadFailed, -sparse, HandleHostError());
        return Refuse(pass);
    }
    // A hole reads as NUL bytes: the file is binary, however the disk
    // holds its zeros.
    if (sparse > 0) return LeftBinary(pass, name);
    int64_t size = pass.Replaced.Size;  // as the input's open found it
    // A link that led to another directory: its file is committed alone,
    // with its own directory's flush.
    bool alone = size < 0 || size > SmallMax || pass.Output.Directory != &Directory;
    if (alone && GroupCount > 0) CommitGroup();

    // The output is made at the first byte that changes.
    if (!ChunkLoop(pass)) {
        if (TriedAgain(pass, name, retried)) return;
        return Refuse(pass);
    }
    if (pass.HeldNul) return LeftBinary(pass, name);
    if (pass.OutHandle < 1) {
        // Its converted text is its own: left as it is, with its inode,
        // its times and its links.
        CloseInput(pass);
        EndPass(pass);
        return;
    }
    if (alone) {
        // Committed now, its directory flushed with it.
        pass.DirectoryLater = false;
        if (!FinishOutput(pass)) return Refuse(pass);
        EndPass(pass);
        return;
    }
    // The input is read to its end: only the output stays open. Its
    // attributes are set now, so that the group's flush at the end finds
    // every change at once.
    if (!SetOutputAttributes(pass)) return Refuse(pass);
    CloseInput(pass);
    ++GroupCount;
    if (GroupCount == GroupLimit) CommitGroup();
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
    Utf8 = line.Utf8;
    Full = line.Full;
    Turkic = line.Turkic;
    for (int i = 0; i <= GroupMax; ++i) Order[i] = &Records[i];
    // Each new text in flight holds a descriptor: the group stays within
    // the process's limit.
    int descriptors = DescriptorLimit() - DescriptorsAside;
    GroupLimit = descriptors < 1 ? 1 : descriptors < GroupMax ? descriptors : GroupMax;

    MeterBatchStart(line.FileCount);
    for (int i = 0; i < line.FileCount; ++i) {
        std::string_view name = argv[line.FirstFile + i];
        MeterBatchDone(i);
        if (name == "-") {
            if (GroupCount > 0) CommitGroup();
            AnyNotConverted = true;
            SayFailure(name, BatchDashReason);
            continue;
        }
        int matches = PatternMatches(name);
        if (matches == 0) ConvertFile(name);
        for (int m = 0; m < matches; ++m) ConvertFile(PatternMatch(m));
    }
    if (GroupCount > 0) CommitGroup();
    MeterBatchEnd();
    ConsoleExit(AnyNotConverted ? ExitFailed : ExitDone);
}
