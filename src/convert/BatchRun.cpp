#include "convert/BatchRun.h"

#include "convert/ConvertPass.h"
#include "convert/CreditBanner.h"
#include "convert/ModeRefusal.h"
#include "convert/Pass.h"
#include "convert/SparseWalk.h"
#include "fileio/HandleFiles.h"
#include "platform/CommandLine.h"
#include "platform/FailureLine.h"
#include "platform/ProcessId.h"
#include "platform/RunEnd.h"
#include "platform/Signals.h"
#include "platform/files/NamedFile.h"
#include "platform/files/OutputName.h"
#include "platform/files/PathServices.h"
#include "platform/terminal/Console.h"
#include "platform/terminal/Keyboard.h"
#include "platform/terminal/ProgressMeter.h"
#include "platform/terminal/TerminalSession.h"

#include <cstdio>

namespace {

// Small files are committed in groups: each new text's writeback starts as
// it is written, and the group's flushes then wait for all of them
// together. A group ends at GroupMax files, at GroupBytesMax, at another
// directory, at a file reached twice and before any file that is not
// small, which is converted and committed on its own.
constexpr int GroupMax = CleanupSlots - 1;
constexpr int64_t SmallMax = 256 * 1024;
constexpr int64_t GroupBytesMax = 16 * 1024 * 1024;

// One record per new text in flight and one for the file under way; the
// record's place is its cleanup entry and the number in its scratch name.
Pass Records[GroupMax + 1]{};
Pass* Order[GroupMax + 1];  // the group's members first, then the file under way
int GroupCount = 0;
int64_t GroupBytes = 0;
PathString GroupDirectory{};
bool Failed[GroupMax];
PathString Member[GroupMax + 1]{};  // each record's file, links followed, by its place
int ProcessId = 0;

PathString PlainScratch{};
NamedFile Probe{};
char CaseMode = 'U';
bool Utf8 = false;

// The lines said, kept to be said again below the banner where it clears
// them from the screen.
constexpr int RepeatMax = 20;
PathString RepeatName[RepeatMax]{};
TextString RepeatReason[RepeatMax]{};
int LinesSaid = 0;
bool AnyNotConverted = false;

int SlotOf(const Pass& pass) { return static_cast<int>(&pass - Records); }

void Say(std::string_view name, std::string_view reason) {
    SayFailure(name, reason);
    if (LinesSaid < RepeatMax) {
        Assign(RepeatName[LinesSaid], name);
        Assign(RepeatReason[LinesSaid], reason);
    }
    ++LinesSaid;
}

void NotConverted(const Pass& pass) {
    AnyNotConverted = true;
    Say(View(pass.InputPath), PassReason(pass.Outcome));
}

// The group's new texts take their names: each flushed (its attributes
// were set as it was written), then renamed, then the directory flushed
// once. A member
// that fails gets its line and the others go on. The record of the file
// under way becomes the first.
void CommitGroup() {
    for (int i = 0; i < GroupCount; ++i) {
        Pass& member = *Order[i];
        ChooseCleanupSlot(SlotOf(member));
        Failed[i] = !(SyncOutput(member) && CloseOutput(member));
    }
    NamedFile* named = nullptr;
    for (int i = 0; i < GroupCount; ++i) {
        Pass& member = *Order[i];
        ChooseCleanupSlot(SlotOf(member));
        if (!Failed[i] && NameOutput(member)) named = &member.Named;
        else NotConverted(member);
    }
    if (named != nullptr) SyncNamedDirectory(*named);
    Pass* underWay = Order[GroupCount];
    Order[GroupCount] = Order[0];
    Order[0] = underWay;
    ChooseCleanupSlot(SlotOf(*underWay));
    GroupCount = 0;
    GroupBytes = 0;
}

// Lines come in the order of the files: the group before a failed file
// commits first.
void Refuse(const Pass& pass) {
    if (GroupCount > 0) CommitGroup();
    NotConverted(pass);
}

// The group's files share one directory as named, so a file reached twice
// (named twice, or through a link) has the same path there.
bool InGroup(std::string_view path) {
    for (int i = 0; i < GroupCount; ++i)
        if (View(Member[SlotOf(*Order[i])]) == path) return true;
    return false;
}

void ConvertFile(std::string_view name) {
    Pass& pass = *Order[GroupCount];
    int slot = SlotOf(pass);
    ChooseCleanupSlot(slot);
    Assign(pass.InputPath, name);
    Assign(pass.OutputName, name);
    pass.CaseMode = CaseMode;
    pass.AskMode = nullptr;
    pass.TextIn = pass.TextOut = false;
    pass.Utf8 = Utf8;
    pass.WordStart = 1;  // each file a run of its own
    pass.WatchNul = true;
    pass.DirectoryLater = true;
    char tail[32];
    int n = std::snprintf(tail, sizeof tail, ".%d.%d", ProcessId, slot);
    Assign(pass.ScratchTail, std::string_view(tail, static_cast<size_t>(n)));
    PassBegin(pass);

    if (!OpenInput(pass)) return Refuse(pass);
    int sparse = HandleHasHole(pass.InHandle);
    if (sparse < 0) {
        FailPass(pass, PassEnd::ReadFailed, -sparse, HandleHostError());
        return Refuse(pass);
    }
    int64_t size = HandleSizeNow(pass.InHandle);
    bool small = sparse == 0 && size >= 0 && size <= SmallMax;
    // Where the new text will lie: the directory of the file the name ends
    // in, links followed, as OpenOutput finds it.
    PathString& resolvedPath = Member[slot];
    bool resolved = ResolveOutputName(pass.OutputName, resolvedPath) == 0 && !resolvedPath.Overflow;
    if (!resolved) Clear(resolvedPath);
    std::string_view directory = resolved ? SplitDirectoryName(View(resolvedPath)).Directory : std::string_view();
    if (GroupCount > 0 && (!small || !resolved || GroupBytes + size > GroupBytesMax ||
                           directory != View(GroupDirectory) || InGroup(View(resolvedPath))))
        CommitGroup();

    // The directory's scratch name taken (another run converting there, or
    // a killed one) refuses the file as it refuses a single run.
    if (resolved) {
        Assign(PlainScratch, directory);
        Append(PlainScratch, ScratchName);
        AssignName(Probe, View(PlainScratch));
        if (PlainScratch.Overflow) {
            FailPass(pass, PassEnd::OpenFailed);
            return Refuse(pass);
        }
        if (NameTaken(Probe)) {
            FailScratchTaken(pass, PlainScratch);
            return Refuse(pass);
        }
    }
    if (!OpenOutput(pass)) return Refuse(pass);
    bool converted = sparse ? SparseWalk(pass) : ChunkLoop(pass);
    if (!converted) return Refuse(pass);
    if (pass.HeldNul) {
        FailPass(pass, PassEnd::Done);
        if (GroupCount > 0) CommitGroup();
        Say(name, "binary, left as it is");
        return;
    }
    if (!small) {
        // Alone: committed now, its directory flushed with it.
        pass.DirectoryLater = false;
        if (!FinishOutput(pass)) return Refuse(pass);
        return;
    }
    // The input is read to its end: only the output stays open. Its
    // attributes are set now, so that the group's flushes at the end find
    // every change in one journal commit rather than one each.
    CloseInput(pass);
    if (!AdoptReplaced(pass)) return Refuse(pass);
    HandleStartWriteback(pass.OutHandle);
    if (GroupCount == 0) Assign(GroupDirectory, directory);
    ++GroupCount;
    GroupBytes += size;
    if (GroupCount == GroupMax) CommitGroup();
}

void CheckMode(std::string_view mode) {
    CaseMode = ModeNamed(mode);
    if (CaseMode == '\0') RefuseMode(mode);
}

// The banner clears the screen that the lines were said on: the first of
// them are said again below it.
void SayAgain() {
    if (LinesSaid == 0 || !FailuresOnTheScreen()) return;
    ConsoleRefresh();
    int kept = LinesSaid < RepeatMax ? LinesSaid : RepeatMax;
    for (int i = 0; i < kept; ++i) SayFailure(View(RepeatName[i]), View(RepeatReason[i]));
    if (LinesSaid > kept) {
        char more[64];
        int n = std::snprintf(more, sizeof more, "and %d more files not converted", LinesSaid - kept);
        SayLine(std::string_view(more, static_cast<size_t>(n)));
    }
}

}  // namespace

void RunBatch(ProgramKind program, const BatchCommandLine& line, int argc, char** argv) {
    CommandLineStart(argc, argv);
    SignalsStart(MeterTakeAway);
    RunEndStart();
    // A signal, Ctrl-C among them, ends the batch as it ends any program,
    // so that a calling script stops too.
    BreakEndsAsSignal();
    TerminalCarriesText(false, false);
    ConsoleStart();
    if (line.FileCount == 0) {
        SayLine(BatchUsage(program));
        ConsoleExit(ExitFailed);
    }
    if (program == ProgramKind::Mixcase) CaseMode = 'M';
    else CheckMode(line.ModeText);
    Utf8 = line.Utf8;
    for (int i = 0; i <= GroupMax; ++i) Order[i] = &Records[i];
    ProcessId = OwnProcessId();

    MeterBatchStart(line.FileCount);
    for (int i = 0; i < line.FileCount; ++i) {
        std::string_view name = argv[line.FirstFile + i];
        MeterBatchDone(i);
        if (name == "-") {
            if (GroupCount > 0) CommitGroup();
            AnyNotConverted = true;
            Say(name, BatchDashReason);
            continue;
        }
        ConvertFile(name);
    }
    if (GroupCount > 0) CommitGroup();
    MeterBatchEnd();

    DropTypedAhead();
    DrawCredits();
    SayAgain();
    ConsoleExit(AnyNotConverted ? ExitFailed : ExitDone);
}
