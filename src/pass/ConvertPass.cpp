#include "pass/ConvertPass.h"

#include "pass/ChunkBlock.h"
#include "pass/PassGroup.h"
#include "pass/SparseWalk.h"
#include "pass/StreamFilter.h"
#include "platform/files/HostFiles.h"
#include "platform/terminal/ProgressMeter.h"
#include "platform/terminal/TerminalSession.h"

bool ChunkLoop(Pass& pass) {
    bool metered = StartPassMeter(pass);
    int count;
    int64_t read = 0;
    do {
        // Read to the end of the file, whatever size was known before.
        count = PassBlock(pass, BlockSize, ChunkRead::Whole);
        if (count < 0) return false;
        read += count;
        if (metered) MeterTick(count);
        // A NUL byte where the pass refuses binary files: no text, the rest
        // is not read.
        if (pass.HeldNul) break;
    } while (count == BlockSize);
    if (metered) MeterEnd();
    return pass.HeldNul || PassReadWhole(pass, read);
}

namespace {

// How one run along the road ends: with the pass's outcome; with the new
// text waiting in the group (its directories still the group's to let
// go); or to be run again once the group has committed, always (the file
// is one of the group's) or where the host was short of what the group
// holds (room on the disk, descriptors).
enum class RoadEnd : uint8_t { Ended, Joined, Again, AgainWhenShort };

RoadEnd Convert(Pass& pass) {
    PassGroup* group = pass.Commit.Kind == CommitKind::IntoGroup ? pass.Commit.Group : nullptr;
    if (!OpenInput(pass)) return RoadEnd::AgainWhenShort;
    if (ToStandardOutput(pass)) {
        // The text would go nowhere, and the run would say it went.
        HostError closed = ClosedOutputError();
        if (closed != 0) FailPass(pass, PassEnd::WriteFailed, closed);
        else FilterPass(pass);
        return RoadEnd::Ended;
    }
    // The same file as one of the group's: converted after the group is
    // committed, as a single run after another would convert it.
    if (group != nullptr && GroupHolds(*group, pass.Replaced)) {
        FailPass(pass, PassEnd::Done);
        return RoadEnd::Again;
    }
    // One look for a hole: a file without one takes the chunk loop, and so
    // does every file whose text may change its length (its holes written
    // out as the zero bytes they read as). A hole reads as NUL bytes: where
    // binary files are refused, the file is one, however the disk holds
    // its zeros.
    bool look = pass.Source.RefuseBinary || !(FromStandardInput(pass) || pass.Conversion.Full);
    HostResult<bool> hole = look ? HostHasHole(pass.InHandle) : HostResult<bool>{false, 0};
    if (hole.Error != 0) {
        FailPass(pass, PassEnd::ReadFailed, hole.Error);
        return RoadEnd::Ended;
    }
    bool sparse = hole.Value;
    if (sparse && pass.Source.RefuseBinary) {
        FailPass(pass, PassEnd::Binary);
        return RoadEnd::Ended;
    }
    // A file with holes is written as it is walked: it is always made.
    if (sparse) pass.LeaveUnchanged = false;
    if (group != nullptr) {
        pass.Alone = !GroupTakes(*group, pass.Replaced.Size, pass.Output.Directory);
        if (pass.Alone) GroupCommit(*group);
    }
    // Else where the pass leaves an unchanged file alone, the output is
    // made at the first byte that changes.
    if (!pass.LeaveUnchanged && !OpenOutput(pass)) return RoadEnd::AgainWhenShort;
    if (pass.Conversion.AskMode != nullptr) pass.CaseMode = pass.Conversion.AskMode();
    bool converted = FromStandardInput(pass) ? FilterChunks(pass) : sparse ? SparseWalk(pass) : ChunkLoop(pass);
    if (!converted) return RoadEnd::AgainWhenShort;
    if (pass.HeldNul) {
        FailPass(pass, PassEnd::Binary);
        return RoadEnd::Ended;
    }
    if (pass.OutHandle < 1) {
        // Its converted text is its own: left as it is, with its inode,
        // its times and its links.
        CloseInput(pass);
        return RoadEnd::Ended;
    }
    if (pass.Alone) {
        FinishOutput(pass);
        return RoadEnd::Ended;
    }
    // The input is read to its end: only the output stays open. Its
    // attributes are set now, so that the group's flush at the end finds
    // every change at once.
    if (!SetOutputAttributes(pass)) return RoadEnd::Ended;
    CloseInput(pass);
    GroupJoin(*group);
    return RoadEnd::Joined;
}

}  // namespace

PassOutcome ConvertPass(Pass& pass) {
    PassGroup* group = pass.Commit.Kind == CommitKind::IntoGroup ? pass.Commit.Group : nullptr;
    uint8_t wordStart = pass.WordStart;
    bool retried = false;
    for (;;) {
        PassBegin(pass);
        RoadEnd end = Convert(pass);
        // Its failure at the group's commit, if any, is the group's to say.
        if (end == RoadEnd::Joined) return PassOutcome{};
        EndPass(pass);
        if (group == nullptr) return pass.Outcome;
        // A file that failed for want of room or descriptors that the group
        // holds is tried again alone, once: the batch never fails a file
        // for its own sake.
        bool again = end == RoadEnd::Again ||
                     (end == RoadEnd::AgainWhenShort && !retried && GroupBusy(*group) && ShortOfRoom(pass.Outcome));
        // Lines come in the order of the files: the group before a failed
        // file commits first.
        if (again || pass.Outcome.End != PassEnd::Done) GroupCommit(*group);
        if (!again) return pass.Outcome;
        if (end == RoadEnd::AgainWhenShort) retried = true;
        pass.WordStart = wordStart;
    }
}
