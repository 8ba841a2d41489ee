#include "platform/files/HostDirectory.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int64_t Nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Directory;
    if (S_ISLNK(mode)) return FileKind::Link;
    return FileKind::Other;
}

void Take(const struct stat& st, FileIdentity& identity) {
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

// Every call here is made again when a signal interrupts it: a resize of
// the window must not fail a flush or a rename.
template <typename Call>
int Retried(Call call) {
    for (;;) {
        if (call() >= 0) return 0;
        if (errno != EINTR) return errno;
    }
}

int Base(const HostDirectory& dir) { return dir.Open ? dir.Descriptor : AT_FDCWD; }

// A path for the host: NUL-terminated, never cut.
bool Terminated(std::string_view path, char (&text)[PATH_MAX + 1]) {
    if (path.size() > PATH_MAX) return false;
    path.copy(text, path.size());
    text[path.size()] = '\0';
    return true;
}

}  // namespace

int OpenDirectoryAt(const HostDirectory& from, std::string_view path, HostDirectory& dir) {
    static char Text[PATH_MAX + 1];
    CloseDirectory(dir);
    if (path.empty()) path = ".";
    if (!Terminated(path, Text)) return ENAMETOOLONG;
    int fd = -1;
    int error = Retried([&] { return fd = openat(Base(from), Text, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (error != 0) return error;
    struct stat st;
    error = Retried([&] { return fstat(fd, &st); });
    if (error != 0) {
        close(fd);
        return error;
    }
    dir.Descriptor = fd;
    dir.Open = true;
    Take(st, dir.Identity);
    return 0;
}

int OpenDirectory(std::string_view path, HostDirectory& dir) { return OpenDirectoryAt(HostDirectory{}, path, dir); }

void CloseDirectory(HostDirectory& dir) {
    if (dir.Open) close(dir.Descriptor);
    dir.Descriptor = 0;
    dir.Open = false;
}

bool IsOpen(const HostDirectory& dir) { return dir.Open; }

int LookAt(const HostDirectory& dir, const char* name, FileIdentity& identity) {
    struct stat st;
    int error = Retried([&] { return fstatat(Base(dir), name, &st, AT_SYMLINK_NOFOLLOW); });
    if (error == 0) Take(st, identity);
    return error;
}

int OpenFileAt(const HostDirectory& dir, const char* name, bool write, bool follow, int& descriptor,
               FileIdentity& identity) {
    int flags = (write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    int fd = -1;
    int error = Retried([&] { return fd = openat(Base(dir), name, flags); });
    if (error != 0) return error;
    struct stat st;
    error = Retried([&] { return fstat(fd, &st); });
    if (error == 0 && !S_ISREG(st.st_mode)) error = S_ISDIR(st.st_mode) ? EISDIR : NotRegularFile;
    if (error != 0) {
        close(fd);
        return error;
    }
    Take(st, identity);
    descriptor = fd;
    return 0;
}

int CreateFileAt(const HostDirectory& dir, const char* name, uint32_t permissions, int& descriptor) {
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    int fd = -1;
    int error = Retried([&] { return fd = openat(Base(dir), name, flags, static_cast<mode_t>(permissions & 0777)); });
    if (error == 0) descriptor = fd;
    return error;
}

int ReadLinkAt(const HostDirectory& dir, const char* name, char* target, int size, int& length) {
    ssize_t n = -1;
    int error = Retried([&] { return n = readlinkat(Base(dir), name, target, static_cast<size_t>(size)); });
    if (error == 0) length = static_cast<int>(n);
    return error;
}

int ExchangeAt(const HostDirectory& dir, const char* first, const char* second) {
#ifdef RENAME_EXCHANGE
    return Retried([&] { return renameat2(Base(dir), first, Base(dir), second, RENAME_EXCHANGE); });
#else
    (void)dir, (void)first, (void)second;
    return EINVAL;
#endif
}

bool ExchangeRefused(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

// A rename here never waits on another program's open.
bool HeldByAnother(int) { return false; }

int RenameAt(const HostDirectory& dir, const char* from, const char* to) {
    return Retried([&] { return renameat(Base(dir), from, Base(dir), to); });
}

int RenameNoReplaceAt(const HostDirectory& dir, const char* from, const char* to) {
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

int RemoveAt(const HostDirectory& dir, const char* name) {
    return Retried([&] { return unlinkat(Base(dir), name, 0); });
}

int SyncDirectory(const HostDirectory& dir) {
    if (!dir.Open) return EBADF;
    return Retried([&] { return fsync(dir.Descriptor); });
}

int SyncFileSystem(const HostDirectory& dir) {
    if (!dir.Open) return EBADF;
    return Retried([&] { return syncfs(dir.Descriptor); });
}

int IdentityOf(int descriptor, FileIdentity& identity) {
    struct stat st;
    int error = Retried([&] { return fstat(descriptor, &st); });
    if (error == 0) Take(st, identity);
    return error;
}
