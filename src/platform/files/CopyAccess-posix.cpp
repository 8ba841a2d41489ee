#include "platform/files/CopyAccess.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/limits.h>
#include <sys/xattr.h>
#endif

namespace {

// The umask, learnt once: the only way to read it is to set it, and the
// run makes no file between the two calls.
mode_t Umask() {
    static bool known = false;
    static mode_t mask = 0;
    if (!known) {
        mask = umask(0);
        umask(mask);
        known = true;
    }
    return mask;
}

// Group and others both get only what the source gave both: a member of
// the copy's group may have been only an other to the source, and a member
// of the source's group, only an other to the copy.
mode_t Narrowed(mode_t mode) {
    mode_t both = (mode >> 3) & mode & 07;
    return (mode & 0700) | (both << 3) | both;
}

#ifdef __linux__

constexpr const char* AccessAcl = "system.posix_acl_access";
// The attribute's layout: a 4-byte version, then entries of a 2-byte tag,
// 2-byte permissions and a 4-byte id, all little-endian.
constexpr size_t HeaderSize = 4;
constexpr size_t EntrySize = 8;
constexpr unsigned OwnerTag = 0x01, GroupTag = 0x04, NamedGroupTag = 0x08, MaskTag = 0x10, OtherTag = 0x20;

unsigned char Acl[XATTR_SIZE_MAX];

bool Unsupported(int error) { return error == ENOTSUP || error == ENOSYS; }

unsigned Get16(const unsigned char* p) { return p[0] | (p[1] << 8); }
void Put16(unsigned char* p, unsigned value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

// The source's ACL for the copy: the owner, mask and other entries less the
// umask, as a chmod would set them. Where the group is not the source's,
// a member of the copy's group had on the source its other entry or one of
// its group entries (masked), so the group entry keeps only what all of
// them give; and others, who may be members of the source's group, only
// what that group had too. False when it is no ACL this layout describes.
bool AclForCopy(size_t size, mode_t mode, bool sameGroup) {
    if (size < HeaderSize || (size - HeaderSize) % EntrySize != 0) return false;
    unsigned char* group = nullptr;
    unsigned char* mask = nullptr;
    unsigned char* other = nullptr;
    unsigned namedGroups = 07;
    for (size_t at = HeaderSize; at < size; at += EntrySize) {
        unsigned char* entry = Acl + at;
        unsigned tag = Get16(entry);
        if (tag == OwnerTag) Put16(entry + 2, Get16(entry + 2) & (mode >> 6) & 07);
        else if (tag == GroupTag) group = entry;
        else if (tag == NamedGroupTag) namedGroups &= Get16(entry + 2);
        else if (tag == MaskTag) mask = entry;
        else if (tag == OtherTag) other = entry;
    }
    if (group == nullptr || other == nullptr) return false;
    unsigned char* groupClass = mask != nullptr ? mask : group;
    Put16(groupClass + 2, Get16(groupClass + 2) & (mode >> 3) & 07);
    Put16(other + 2, Get16(other + 2) & mode & 07);
    if (!sameGroup) {
        unsigned groupBits = Get16(group + 2), otherBits = Get16(other + 2);
        unsigned limit = mask != nullptr ? Get16(mask + 2) : 07;
        Put16(group + 2, groupBits & otherBits & namedGroups);
        Put16(other + 2, otherBits & groupBits & limit);
    }
    return true;
}

#endif

}  // namespace

HostError TakeSourceAccess(int sourceDescriptor, int copyDescriptor) {
    struct stat source, copy;
    if (fstat(sourceDescriptor, &source) != 0 || fstat(copyDescriptor, &copy) != 0) return errno;
    mode_t mode = source.st_mode & 0777 & ~Umask();
    // A privileged user, or one in the source's group, gives it; anyone else
    // keeps the group the new file got, which the bits then allow for.
    bool sameGroup = copy.st_gid == source.st_gid ||
                     fchown(copyDescriptor, static_cast<uid_t>(-1), source.st_gid) == 0;
#ifdef __linux__
    ssize_t size = fgetxattr(sourceDescriptor, AccessAcl, Acl, sizeof Acl);
    if (size >= 0) {
        if (!AclForCopy(static_cast<size_t>(size), mode, sameGroup)) return EINVAL;
        // The entries set the permission bits along with them.
        if (fsetxattr(copyDescriptor, AccessAcl, Acl, static_cast<size_t>(size), 0) != 0) return errno;
        return 0;
    }
    if (errno != ENODATA && !Unsupported(errno)) return errno;
    if (fremovexattr(copyDescriptor, AccessAcl) != 0 && errno != ENODATA && !Unsupported(errno)) return errno;
#endif
    if (!sameGroup) mode = Narrowed(mode);
    if (fchmod(copyDescriptor, mode) != 0) return errno;
    return 0;
}
