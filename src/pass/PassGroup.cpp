#include "pass/PassGroup.h"

#include "platform/files/HostFiles.h"
#include "platform/files/PathServices.h"
#include "platform/SignalHold.h"

static_assert(GroupMax <= HostSyncsMax, "a group's flushes go to the host at once");

namespace {

// Only files up to this size wait for a group: a bigger one's flush is
// long enough on its own.
constexpr int64_t SmallMax = 256 * 1024;

GroupBank& FillingBank(PassGroup& group) { return group.Banks[group.Filling]; }
GroupBank& FlyingBank(PassGroup& group) { return group.Banks[1 - group.Filling]; }

// Says the landed files' lines where their directory's flush failed; they
// are done with after.
void SayLanded(PassGroup& group, HostError flushed) {
    GroupLanding& landing = group.Landing;
    for (int i = 0, from = 0; flushed != 0 && i < landing.Count; from = landing.Ends[i++]) {
        Pass& said = group.Said;
        said.InputPath = {landing.Text + from, landing.Ends[i] - from - 1, false};
        said.Outcome = {PassEnd::WriteFailed, flushed, 0, true};
        group.Failed(said);
    }
    landing.Count = 0;
}

// The landed files' directory is flushed now: no bank's flushes follow.
void LandNow(PassGroup& group) {
    if (group.Landing.Count > 0) SayLanded(group, SyncDirectory(group.Directories[group.Landing.Slot]));
}

// Each new text is flushed on its own, but all at once: the group's
// flushes share their journal commit, none waits for another program's
// writes to the same file system (as a flush of the whole file system
// would), and each failure is its own file's. The directory of the files
// landed before is flushed with them.
void StartFlushes(PassGroup& group, GroupBank& bank) {
    for (int i = 0; i < bank.Count; ++i) bank.Handles[i] = bank.Order[i]->OutHandle;
    // Many tiny files: their writeback is started here, all together, so
    // that their blocks are allocated in one transaction and their flushes
    // share one journal commit, where each flush's own writeback would
    // spread them over several. A group of fewer, bigger files gains
    // nothing by it (on xfs it costs more than the flushes' threads doing
    // it).
    if (bank.Count > GroupFew)
        for (int i = 0; i < bank.Count; ++i) HostStartWriteback(bank.Handles[i]);
    const GroupLanding& landing = group.Landing;
    HostSyncsStart(bank.Handles, bank.Count, landing.Count > 0 ? &group.Directories[landing.Slot] : nullptr);
}

// Keeps the names of the bank's members, all named, for their directory's
// flush to come (each NUL-terminated, as a record's names are); false
// where they do not fit.
bool KeepNames(PassGroup& group, const GroupBank& bank) {
    GroupLanding& landing = group.Landing;
    int end = 0;
    for (int i = 0; i < bank.Count; ++i) {
        std::string_view name = View(bank.Order[i]->InputPath);
        if (name.size() >= static_cast<size_t>(LandingText - end)) return false;
        for (char c : name) landing.Text[end++] = c;
        landing.Text[end++] = '\0';
        landing.Ends[i] = end;
    }
    landing.Count = bank.Count;
    landing.Slot = bank.Slot;
    return true;
}

// Waits for the bank's flushes (and the landed directory's, run with
// them) and gives each flushed member its name; the bank is empty after.
// Their directory's flush goes with the next bank's flushes; where a
// member failed, it is made now, so that the lines keep the files' order.
void Touchdown(PassGroup& group, GroupBank& bank) {
    int count = bank.Count;
    if (count == 0) return;
    HostError landed = 0;
    HostSyncsEnd(bank.SyncErrors, landed);
    SayLanded(group, landed);
    for (int i = 0; i < count; ++i) {
        Pass& member = *bank.Order[i];
        bank.MemberFailed[i] = !(OutputSynced(member, bank.SyncErrors[i]) && CloseOutput(member));
    }
    bool named = false, failed = false;
    // One hold for all the renames, not one each: the ending signals wait
    // for the whole group to take its names.
    HoldSignals();
    for (int i = 0; i < count; ++i) {
        Pass& member = *bank.Order[i];
        if (!bank.MemberFailed[i] && CommitOutput(member)) named = true;
        else bank.MemberFailed[i] = failed = true;
    }
    ReleaseSignals();
    if (!failed && KeepNames(group, bank)) {
        for (int i = 0; i < count; ++i) EndPass(*bank.Order[i]);
        bank.Count = 0;
        bank.Bytes = 0;
        return;
    }
    // Until the directory is on the disk, no rename in it is for good.
    HostError flushed = named ? SyncDirectory(group.Directories[bank.Slot]) : 0;
    for (int i = 0; i < count; ++i) {
        Pass& member = *bank.Order[i];
        if (!bank.MemberFailed[i] && flushed != 0) member.Outcome = {PassEnd::WriteFailed, flushed, 0, true};
        if (bank.MemberFailed[i] || flushed != 0) group.Failed(member);
        EndPass(member);
    }
    bank.Count = 0;
}

// The record under way moves from one bank's place to the other's.
void MoveUnderWay(GroupBank& from, GroupBank& to) {
    Pass* underWay = from.Order[from.Count];
    from.Order[from.Count] = to.Order[to.Count];
    to.Order[to.Count] = underWay;
}

// The filling bank takes no more: the bank before it takes its names,
// and the filling bank's flushes start, with that one's directory's, to
// run while the other bank fills.
void SendOn(PassGroup& group) {
    GroupBank& filling = FillingBank(group);
    if (filling.Count == 0) return;
    GroupBank& flying = FlyingBank(group);
    Touchdown(group, flying);
    StartFlushes(group, filling);
    MoveUnderWay(filling, flying);
    flying.Slot = filling.Slot;
    group.Filling = 1 - group.Filling;
}

// A place for another directory: one that neither the flying bank nor
// the landed files still need.
int FreeSlot(PassGroup& group) {
    const GroupBank& flying = FlyingBank(group);
    for (int slot = 0;; ++slot) {
        if (flying.Count > 0 && slot == flying.Slot) continue;
        if (group.Landing.Count > 0 && slot == group.Landing.Slot) continue;
        return slot;
    }
}

}  // namespace

void GroupStart(PassGroup& group, int limit, void (*failed)(const Pass& member)) {
    for (int b = 0; b < 2; ++b) {
        GroupBank& bank = group.Banks[b];
        for (int i = 0; i <= GroupMax; ++i) bank.Order[i] = &group.Records[b * (GroupMax + 1) + i];
        bank.Count = 0;
        bank.Bytes = 0;
        bank.Slot = 0;
    }
    group.Filling = 0;
    group.Landing.Count = 0;
    // Both banks hold their new texts open at once.
    limit /= 2;
    group.Limit = limit < 1 ? 1 : limit < GroupMax ? limit : GroupMax;
    group.Failed = failed;
}

Pass& GroupRecord(PassGroup& group, std::string_view name) {
    std::string_view directory = SplitDirectoryName(name).Directory;
    int slot = FillingBank(group).Slot;
    bool held = IsOpen(group.Directories[slot]) || group.DirectoryErrors[slot] != 0;
    if (!held || directory != View(group.DirectoryTexts[slot])) {
        SendOn(group);
        slot = FreeSlot(group);
        FillingBank(group).Slot = slot;
        Assign(group.DirectoryTexts[slot], directory);
        group.DirectoryErrors[slot] = OpenDirectory(directory, group.Directories[slot]);
    }
    int kept = name.size() < static_cast<size_t>(PathMax) ? static_cast<int>(name.size()) : PathMax;
    if (kept >= GroupNamesMax - FillingBank(group).NamesUsed) SendOn(group);
    GroupBank& bank = FillingBank(group);
    // The passes of an empty bank's names have ended (the one under way
    // last too): its names start again.
    if (bank.Count == 0) bank.NamesUsed = 0;
    char* text = bank.Names + bank.NamesUsed;
    name.copy(text, static_cast<size_t>(kept));
    text[kept] = '\0';
    bank.NamesUsed += kept + 1;
    Pass& pass = *bank.Order[bank.Count];
    pass.InputPath = pass.OutputName = {text, kept, kept < static_cast<int>(name.size())};
    pass.InputName = {};
    return pass;
}

const HostDirectory* GroupDirectory(const PassGroup& group) {
    const HostDirectory& dir = group.Directories[group.Banks[group.Filling].Slot];
    return IsOpen(dir) ? &dir : nullptr;
}

bool GroupTakes(const PassGroup& group, int64_t size, const HostDirectory* directory) {
    return size >= 0 && size <= SmallMax && directory != nullptr && directory == GroupDirectory(group);
}

bool GroupHolds(const PassGroup& group, const FileIdentity& file) {
    for (const GroupBank& bank : group.Banks)
        for (int i = 0; i < bank.Count; ++i)
            if (SameFile(bank.Order[i]->Replaced, file)) return true;
    return false;
}

bool GroupBusy(const PassGroup& group) { return group.Banks[0].Count > 0 || group.Banks[1].Count > 0; }

void GroupJoin(PassGroup& group) {
    GroupBank& bank = FillingBank(group);
    bank.Bytes += bank.Order[bank.Count]->Replaced.Size;
    ++bank.Count;
    if (bank.Count == group.Limit || (bank.Count >= GroupFew && bank.Bytes >= GroupFewBytes)) SendOn(group);
}

void GroupCommit(PassGroup& group) {
    // The bank sent on before takes its names first: lines come in the
    // order of the files.
    Touchdown(group, FlyingBank(group));
    GroupBank& bank = FillingBank(group);
    int count = bank.Count;
    if (count > 0) {
        StartFlushes(group, bank);
        Touchdown(group, bank);
        // The record under way is the first again.
        Pass* underWay = bank.Order[count];
        bank.Order[count] = bank.Order[0];
        bank.Order[0] = underWay;
    }
    LandNow(group);
}
