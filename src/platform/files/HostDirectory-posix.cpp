#include "platform/files/HostDirectory.h"
#include "platform/files/RetriedCall-posix.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

namespace {

// The cast comes before the product so that it is computed in 64 bits: 2 s and 5 ns give
// 2000000005.
int64_t Nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Directory;
    if (S_ISLNK(mode)) return FileKind::Link;
    return FileKind::Other;
}

void IdentityFromStat(const struct stat& st, FileIdentity& identity) {
    identity.Device = st.st_dev;
    identity.Inode = st.st_ino;
    identity.Size = st.st_size;
    identity.ModifiedNs = Nanoseconds(st.st_mtim);
    identity.ChangedNs = Nanoseconds(st.st_ctim);
    identity.Mode = st.st_mode & 07777;
    identity.Owner = st.st_uid;
    identity.Group = st.st_gid;
    identity.Kind = KindOf(st.st_mode);
}

// A directory that is not open stands for the working directory; OpenDirectory relies on this.
int Base(const HostDirectory& dir) { return dir.Open ? dir.Descriptor : AT_FDCWD; }

}  // namespace

void CloseDirectory(HostDirectory& dir) {
    if (dir.Open) close(dir.Descriptor);
    // 0 is also a valid descriptor, so Open alone tells whether one is held.
    dir.Descriptor = 0;
    dir.Open = false;
}

bool IsOpen(const HostDirectory& dir) { return dir.Open; }

HostError LookAt(const HostDirectory& dir, const char* name, FileIdentity& identity) {
    struct stat st;
    int error = Retried([&] { return fstatat(Base(dir), name, &st, AT_SYMLINK_NOFOLLOW); });
    if (error == 0) IdentityFromStat(st, identity);
    return error;
}

HostError OpenFileAt(const HostDirectory& dir, const char* name, bool write, bool follow, int& descriptor,
               FileIdentity& identity) {
    // The entry itself first: opening a FIFO would wake a writer blocked on
    // it (and end its writes once closed), opening a device could act. A
    // caller that has just looked hands in what it saw.
    uint64_t device = identity.Device;
    uint64_t inode = identity.Inode;
    int error = 0;
    if (identity.Kind != FileKind::Regular || follow) {
        struct stat entry;
        error = Retried([&] { return fstatat(Base(dir), name, &entry, follow ? 0 : AT_SYMLINK_NOFOLLOW); });
        if (error != 0) return error;
        if (S_ISLNK(entry.st_mode)) return ELOOP;
        if (!S_ISREG(entry.st_mode)) return S_ISDIR(entry.st_mode) ? EISDIR : NotRegularFile;
        device = entry.st_dev;
        inode = entry.st_ino;
    }
    int flags = (write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    int fd = -1;
    error = Retried([&] { return fd = openat(Base(dir), name, flags); });
    if (error != 0) return error;
    struct stat st;
    error = Retried([&] { return fstat(fd, &st); });
    if (error == 0 && (st.st_dev != device || st.st_ino != inode)) error = EntryChanged;
    if (error != 0) {
        close(fd);
        return error;
    }
    IdentityFromStat(st, identity);
    descriptor = fd;
    return 0;
}

HostError WritableCheck(int descriptor) {
    // Checked on the descriptor itself, never the name again: the file
    // open is the one tested, whatever the name holds meanwhile.
    int error = Retried([&] { return faccessat(descriptor, "", W_OK, AT_EACCESS | AT_EMPTY_PATH); });
    if (error == EINVAL || error == ENOSYS) {
        // A kernel before 5.8 checks no descriptor itself: the file open is
        // opened again for writing, as the test, and closed at once.
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
        int fd = -1;
        error = Retried([&] { return fd = open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
        if (error == 0) close(fd);
    }
    if (error != 0) return error;
#ifdef FS_IOC_GETFLAGS
    // An append-only file passes the access check but refuses an open for
    // writing, as it refuses being replaced: the same refusal, here.
    int flags = 0;
    if (ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0) return EPERM;
#endif
    return 0;
}

HostError CreateFileAt(const HostDirectory& dir, const char* name, uint32_t permissions, int& descriptor) {
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    int fd = -1;
    int error = Retried([&] { return fd = openat(Base(dir), name, flags, static_cast<mode_t>(permissions & 0777)); });
    if (error == 0) descriptor = fd;
    return error;
}

HostError ReadLinkAt(const HostDirectory& dir, const char* name, char* target, int size, int& length) {
    ssize_t n = -1;
    int error = Retried([&] { return n = readlinkat(Base(dir), name, target, static_cast<size_t>(size)); });
    if (error == 0) length = static_cast<int>(n);
    return error;
}

HostError ExchangeAt(const HostDirectory& dir, const char* first, const char* second) {
#ifdef RENAME_EXCHANGE
    return Retried([&] { return renameat2(Base(dir), first, Base(dir), second, RENAME_EXCHANGE); });
#else
    (void)dir, (void)first, (void)second;
    return EINVAL;
#endif
}

bool ExchangeRefused(HostError error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

// A rename here never waits on another program's open.
bool HeldByAnother(HostError) { return false; }

HostError RenameAt(const HostDirectory& dir, const char* from, const char* to) {
    return Retried([&] { return renameat(Base(dir), from, Base(dir), to); });
}

HostError RenameNoReplaceAt(const HostDirectory& dir, const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    int error = Retried([&] { return renameat2(Base(dir), from, Base(dir), to, RENAME_NOREPLACE); });
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
#endif
    // Where the file system cannot rename without replacing, a hard link
    // does the same: it too fails when the name is taken.
    int error2 = Retried([&] { return linkat(Base(dir), from, Base(dir), to, 0); });
    if (error2 != 0) return error2;
    error2 = Retried([&] { return unlinkat(Base(dir), from, 0); });
    if (error2 == 0) return 0;
    // Both names would hold the file: the new one is taken back, so the
    // pass fails with nothing moved and its own clean-up removes the old.
    unlinkat(Base(dir), to, 0);
    return error2;
}

HostError RemoveAt(const HostDirectory& dir, const char* name) {
    return Retried([&] { return unlinkat(Base(dir), name, 0); });
}

HostError SyncDirectory(const HostDirectory& dir) {
    if (!dir.Open) return EBADF;
    return Retried([&] { return fsync(dir.Descriptor); });
}

HostError IdentityOf(int descriptor, FileIdentity& identity) {
    struct stat st;
    int error = Retried([&] { return fstat(descriptor, &st); });
    if (error == 0) IdentityFromStat(st, identity);
    return error;
}
