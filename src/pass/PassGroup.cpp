#include "pass/PassGroup.h"

#include "platform/files/HostFiles.h"
#include "platform/SignalHold.h"

namespace {

// Only files up to this size wait for a group: a bigger one's flush is
// long enough on its own.
constexpr int64_t SmallMax = 256 * 1024;

}  // namespace

void GroupStart(PassGroup& group, int limit, void (*failed)(const Pass& member)) {
    for (int i = 0; i <= GroupMax; ++i) group.Order[i] = &group.Records[i];
    group.Count = 0;
    group.Limit = limit < 1 ? 1 : limit < GroupMax ? limit : GroupMax;
    group.Failed = failed;
}

Pass& GroupRecord(PassGroup& group, std::string_view directory) {
    bool held = IsOpen(group.Directory) || group.DirectoryError != 0;
    if (!held || directory != View(group.DirectoryText)) {
        GroupCommit(group);
        Assign(group.DirectoryText, directory);
        group.DirectoryError = OpenDirectory(directory, group.Directory);
    }
    return *group.Order[group.Count];
}

bool GroupTakes(const PassGroup& group, int64_t size, const HostDirectory* directory) {
    return size >= 0 && size <= SmallMax && directory == &group.Directory;
}

bool GroupHolds(const PassGroup& group, const FileIdentity& file) {
    for (int i = 0; i < group.Count; ++i)
        if (SameFile(group.Order[i]->Replaced, file)) return true;
    return false;
}

void GroupJoin(PassGroup& group) {
    ++group.Count;
    if (group.Count == group.Limit) GroupCommit(group);
}

void GroupCommit(PassGroup& group) {
    int count = group.Count;
    if (count == 0) return;
    // Each new text is flushed on its own, but all at once: the group's
    // flushes share their journal commit, none waits for another
    // program's writes to the same file system (as a flush of the whole
    // file system would), and each failure is its own file's.
    for (int i = 0; i < count; ++i) group.Handles[i] = group.Order[i]->OutHandle;
    HostSyncEach(group.Handles, count, group.SyncErrors);
    for (int i = 0; i < count; ++i) {
        Pass& member = *group.Order[i];
        group.MemberFailed[i] = !(OutputSynced(member, group.SyncErrors[i]) && CloseOutput(member));
    }
    bool named = false;
    // One hold for all the renames, not one each: the ending signals wait
    // for the whole group to take its names.
    HoldSignals();
    for (int i = 0; i < count; ++i) {
        Pass& member = *group.Order[i];
        if (!group.MemberFailed[i] && CommitOutput(member)) named = true;
        else group.MemberFailed[i] = true;
    }
    ReleaseSignals();
    // Until the directory is on the disk, no rename in it is for good.
    int flushed = named ? SyncDirectory(group.Directory) : 0;
    for (int i = 0; i < count; ++i) {
        Pass& member = *group.Order[i];
        if (!group.MemberFailed[i] && flushed != 0) member.Outcome = {PassEnd::WriteFailed, flushed, 0, true};
        if (group.MemberFailed[i] || flushed != 0) group.Failed(member);
        EndPass(member);
    }
    Pass* underWay = group.Order[count];
    group.Order[count] = group.Order[0];
    group.Order[0] = underWay;
    group.Count = 0;
}
