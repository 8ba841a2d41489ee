#include "platform/files/ExtendedAttributes.h"


#include <cerrno>
#include <cstring>

#ifdef __linux__
#include <linux/limits.h>
#include <sys/xattr.h>

namespace {

// The host's own limits of a list of names and of one value.
char NameList[XATTR_LIST_MAX];
char Value[XATTR_SIZE_MAX];
char Present[XATTR_SIZE_MAX];

constexpr const char* AccessAcl = "system.posix_acl_access";

bool Unsupported(int error) { return error == ENOTSUP || error == ENOSYS; }

// A value the new file already holds (a label its directory gave it) is
// not set again, so no permission to set it is needed.
bool AlreadyHolds(int fd, const char* name, const char* value, ssize_t size) {
    ssize_t n = fgetxattr(fd, name, Present, sizeof Present);
    return n == size && std::memcmp(Present, value, static_cast<size_t>(size)) == 0;
}

}  // namespace

HostError CopyExtendedAttributes(int fromDescriptor, int toDescriptor) {
    ssize_t listed = flistxattr(fromDescriptor, NameList, sizeof NameList);
    if (listed < 0) return Unsupported(errno) ? 0 : errno;
    bool accessAcl = false;
    for (ssize_t at = 0; at < listed;) {
        const char* name = NameList + at;
        size_t length = strnlen(name, static_cast<size_t>(listed - at));
        at += static_cast<ssize_t>(length) + 1;
        if (std::strcmp(name, AccessAcl) == 0) accessAcl = true;
        ssize_t size = fgetxattr(fromDescriptor, name, Value, sizeof Value);
        if (size < 0) {
            // Gone since the list: nothing of it to keep. One this process
            // may not read (EPERM, EACCES) would be lost: that fails.
            if (errno == ENODATA) continue;
            return errno;
        }
        if (AlreadyHolds(toDescriptor, name, Value, size)) continue;
        if (fsetxattr(toDescriptor, name, Value, static_cast<size_t>(size), 0) != 0) return errno;
    }
    // An access ACL that the new file took from its directory's default ACL
    // would let in users the old file kept out.
    if (!accessAcl && fremovexattr(toDescriptor, AccessAcl) != 0 && errno != ENODATA && !Unsupported(errno))
        return errno;
    return 0;
}

#else

HostError CopyExtendedAttributes(int, int) { return 0; }

#endif
