#include "platform/files/NamedFile.h"

#include "platform/files/DosErrors.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/files/HostFiles.h"
#include "platform/files/PathServices.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An overlong name is never cut: it names no file at all.
bool Usable(const PathString& name) { return !NamesNoFile(name); }

int64_t Nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

void AssignName(NamedFile& f, std::string_view name) {
    Assign(f.Name, name);
    f.Descriptor = -1;
    f.Open = false;
}

int OpenNamed(NamedFile& f, int mode) {
    if (!Usable(f.Name)) return f.Name.Overflow ? DosPathNotFound : DosFileNotFound;
    int flags = (mode == 0 ? O_RDONLY : O_RDWR | O_NOFOLLOW) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open(f.Name.Text, flags);
    if (fd < 0) return DosErrorFromErrno(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Directories, FIFOs and devices are not files to convert or replace.
        close(fd);
        return DosAccessDenied;
    }
    f.Descriptor = fd;
    f.Open = true;
    f.Device = st.st_dev;
    f.Inode = st.st_ino;
    f.Size = st.st_size;
    f.ModifiedNs = Nanoseconds(st.st_mtim);
    f.ChangedNs = Nanoseconds(st.st_ctim);
    f.Mode = st.st_mode & 07777;
    f.Owner = st.st_uid;
    f.Group = st.st_gid;
    return 0;
}

void CloseNamed(NamedFile& f) {
    if (!f.Open) return;
    close(f.Descriptor);
    f.Descriptor = -1;
    f.Open = false;
}

int NamedChanged(const NamedFile& f) {
    if (!Usable(f.Name)) return 1;
    struct stat st;
    if (lstat(f.Name.Text, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? 1 : -1;
    bool same = st.st_dev == f.Device && st.st_ino == f.Inode && st.st_size == f.Size &&
                Nanoseconds(st.st_mtim) == f.ModifiedNs && Nanoseconds(st.st_ctim) == f.ChangedNs;
    return same ? 0 : 1;
}

bool NameTaken(NamedFile& f) { return !Usable(f.Name) || HostNameTaken(f.Name.Text); }

void SyncNamedDirectory(NamedFile& f) {
    if (Usable(f.Name)) HostSyncDirectoryOf(f.Name.Text);
}

namespace {

// Where the file system cannot rename without replacing, a hard link does
// the same: it too fails when the name is taken.
int RenameWithoutReplacing(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
    if (link(from, to) != 0) return -1;
    if (unlink(from) == 0) return 0;
    // Both names would hold the file: take the new one back, so the pass
    // fails with nothing moved and its own clean-up removes the old name.
    int error = errno;
    unlink(to);
    errno = error;
    return -1;
}

int RenameTo(NamedFile& f, std::string_view newName, bool replace) {
    static PathString Target;
    Assign(Target, newName);
    if (!Usable(f.Name) || !Usable(Target)) return DosPathNotFound;
    int done = replace ? rename(f.Name.Text, Target.Text) : RenameWithoutReplacing(f.Name.Text, Target.Text);
    if (done != 0) return DosErrorFromErrno(errno);
    Assign(f.Name, Target);
    return 0;
}

}  // namespace

int RenameNamed(NamedFile& f, std::string_view newName) { return RenameTo(f, newName, true); }

int RenameNamedNoReplace(NamedFile& f, std::string_view newName) { return RenameTo(f, newName, false); }

bool CopyNamedAttributes(NamedFile& f, int handle) {
    // A handle is its descriptor plus one (platform/files/HostFiles.h).
    return f.Open && handle >= 1 && CopyExtendedAttributes(f.Descriptor, handle - 1) == 0;
}
