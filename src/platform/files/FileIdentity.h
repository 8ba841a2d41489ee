// Which file an entry or a descriptor is, and how it stood when looked at.
#pragma once

#include <cstdint>

// Other first, so that a zeroed record is no file of a kind.
enum class FileKind : uint8_t { Other, Regular, Directory, Link };

struct FileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    int64_t ModifiedNs = 0;
    int64_t ChangedNs = 0;
    uint32_t Mode = 0;  // permission, set-id and sticky bits
    uint32_t Owner = 0;
    uint32_t Group = 0;
    FileKind Kind = FileKind::Other;
};

inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.Device == b.Device && a.Inode == b.Inode;
}

// The same file with the same text as when it was looked at: its size and
// its modification time. A file rewritten to the same size within one tick
// of the host's clock passes.
inline bool SameText(const FileIdentity& a, const FileIdentity& b) {
    return SameFile(a, b) && a.Size == b.Size && a.ModifiedNs == b.ModifiedNs;
}

// Unchanged in every way the host records: the text, and its owner, mode
// and attributes (their change moves the change time).
inline bool Unchanged(const FileIdentity& a, const FileIdentity& b) {
    return SameText(a, b) && a.ChangedNs == b.ChangedNs;
}
