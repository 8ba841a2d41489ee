// Small files converted in place, committed together: their new texts
// are written, and one flush then puts all of them on the disk together
// before any takes its name, and one flush of their directory after.
#pragma once

#include "pass/Pass.h"

#include <string_view>

constexpr int GroupMax = 256;

struct PassGroup {
    // One record per new text in flight and one for the file under way:
    // the group's members first, then the file under way.
    Pass Records[GroupMax + 1];
    Pass* Order[GroupMax + 1];
    int Count;
    int Limit;  // within GroupMax and the descriptors the process may hold
    // The directory of the files under way, as named and held open: every
    // step on their names is taken relative to it.
    HostDirectory Directory;
    PathString DirectoryText;
    HostError DirectoryError;  // why it did not open: each pass then tries its own
    // Says the line of a member that failed at the commit.
    void (*Failed)(const Pass& member);
    bool MemberFailed[GroupMax];
    int Handles[GroupMax];
    HostError SyncErrors[GroupMax];
};

// The directory of OutputName where the commit's group holds it open: the
// pass opens none of its own for the name then. nullptr for any other.
inline const HostDirectory* HeldDirectory(const PassCommit& commit) {
    if (commit.Kind != CommitKind::IntoGroup || !IsOpen(commit.Group->Directory)) return nullptr;
    return &commit.Group->Directory;
}

// Readies the group, its records empty, for at most limit members.
void GroupStart(PassGroup& group, int limit, void (*failed)(const Pass& member));
// The record for the next file, whose directory is directory: a group of
// another directory is committed first.
Pass& GroupRecord(PassGroup& group, std::string_view directory);
// Whether a pass of this size, its output in that directory, may wait for
// the group: a big file, or one whose name led elsewhere, is committed alone.
bool GroupTakes(const PassGroup& group, int64_t size, const HostDirectory* directory);
// The same file as a member's, reached again (named twice, through a hard
// link or a symbolic link).
bool GroupHolds(const PassGroup& group, const FileIdentity& file);
// The record under way joins the group, its input closed and its
// attributes set; a full group is committed.
void GroupJoin(PassGroup& group);
// Every member takes its name; the record under way stays the one under
// way. Nothing is done for an empty group.
void GroupCommit(PassGroup& group);
