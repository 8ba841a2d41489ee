// Small files converted in place, committed together: their new texts
// are written, and one flush then puts all of them on the disk together
// before any takes its name, and one flush of their directory after. The
// flushes of one group run while the next group is converted, and its
// directory's flush with the next group's flushes.
#pragma once

#include "pass/Pass.h"

#include <string_view>

// A group of tiny files is large: on a journalling file system each
// group's flushes cost a commit, which logs again the inode table and
// directory blocks the next commit changes too, and many batches at once
// then wait for room in the journal. A group of bigger files is sent on
// at GroupFew members once it holds GroupFewBytes, so its flushes start
// while the next group is converted.
constexpr int GroupMax = 1024;
constexpr int GroupFew = 256;
constexpr int64_t GroupFewBytes = GroupFew * int64_t{4096};
// The bytes of one bank's names. Names are short: a bank whose names
// cannot take the next one's is sent on early, as a full one is; an empty
// bank takes any name.
constexpr int GroupNamesMax = 64 * 1024;
static_assert(GroupNamesMax > PathMax, "an empty bank takes any name");

// One group's files: filling, or flying (their flushes under way).
struct GroupBank {
    Pass* Order[GroupMax + 1];  // the members first, then the record under way while filling
    int Count;
    int64_t Bytes;  // the members' sizes
    int Slot;  // the group's directory
    bool MemberFailed[GroupMax];
    int Handles[GroupMax];
    HostError SyncErrors[GroupMax];
    // The names its records view, one after another, each NUL-terminated;
    // touched only as far as they fill it.
    int NamesUsed;
    char Names[GroupNamesMax];
};

// The files of the bank that took its names last: their directory's flush
// runs with the next bank's flushes, and their names are kept to say
// should it fail.
constexpr int LandingText = 64 * 1024;
struct GroupLanding {
    int Count;  // none: no flush of theirs to wait for
    int Slot;   // their directory
    int Ends[GroupMax];  // where each one's name ends in Text
    char Text[LandingText];
};

struct PassGroup {
    // One record per new text in flight in either bank, and one for the
    // file under way.
    Pass Records[2 * (GroupMax + 1)];
    GroupBank Banks[2];
    int Filling;  // the bank files join; the other is flying or empty
    int Limit;    // within GroupMax and the descriptors the process may hold
    GroupLanding Landing;
    Pass Said;  // the line of a landed file whose directory's flush failed
    // The directories of the files under way, as named and held open:
    // every step on their names is taken relative to them. Two banks of
    // one directory share one; the landed files' stays open until its
    // flush ends.
    HostDirectory Directories[3];
    PathString DirectoryTexts[3];
    HostError DirectoryErrors[3];  // why one did not open: each pass then tries its own
    // Says the line of a member that failed at the commit.
    void (*Failed)(const Pass& member);
};

// Readies the group, its records empty, for at most limit members.
void GroupStart(PassGroup& group, int limit, void (*failed)(const Pass& member));
// The record for the next file, name in place: its InputPath and
// OutputName view the name as the group keeps it, cut and marked as a
// PathString would be where it is longer than a path. The group of
// another directory is sent on first, and so is one whose bank has no
// room left for the name.
Pass& GroupRecord(PassGroup& group, std::string_view name);
// The directory the next file's name is taken in, where it is open.
const HostDirectory* GroupDirectory(const PassGroup& group);
// The directory of OutputName where the commit's group holds it open: the
// pass opens none of its own for the name then. nullptr for any other.
inline const HostDirectory* HeldDirectory(const PassCommit& commit) {
    return commit.Kind == CommitKind::IntoGroup ? GroupDirectory(*commit.Group) : nullptr;
}
// Whether a pass of this size, its output in that directory, may wait for
// the group: a big file, or one whose name led elsewhere, is committed alone.
bool GroupTakes(const PassGroup& group, int64_t size, const HostDirectory* directory);
// The same file as a member's, reached again (named twice, through a hard
// link or a symbolic link).
bool GroupHolds(const PassGroup& group, const FileIdentity& file);
// Whether any new text waits in the group.
bool GroupBusy(const PassGroup& group);
// The record under way joins the group, its input closed and its
// attributes set; a full group's flushes are started, to be waited for
// when the next group is full.
void GroupJoin(PassGroup& group);
// Every member takes its name; the record under way stays the one under
// way. Nothing is done for an empty group.
void GroupCommit(PassGroup& group);
