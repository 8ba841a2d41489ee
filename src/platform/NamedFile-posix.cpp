/*
 * Opens, closes, deletes and renames files by path through POSIX calls, leaving a failure as a DOS
 * code in PendingIoError instead of returning it. AssignName comes first, since the other steps
 * work from the path it stores. TakeIoError then gives the outcome and clears it for the next
 * step.
 */
#include "platform/NamedFile.h"

#include "platform/Console.h"
#include "platform/DosErrors.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first failure is kept until TakeIoError; later ones do not replace it.
void Fail(int dosCode) {
    if (PendingIoError == 0) PendingIoError = dosCode;
}

// An overlong name is never cut: it names no file at all.
bool Usable(const PathString& name) { return !name.Overflow && name.Length > 0; }

}  // namespace

void AssignName(NamedFile& f, std::string_view name) {
    Assign(f.Name, name);
    f.Descriptor = -1;
    f.Open = false;
}

void OpenNamed(NamedFile& f, int mode) {
    if (!Usable(f.Name)) {
        Fail(f.Name.Overflow ? DosPathNotFound : DosFileNotFound);
        return;
    }
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer before fstat can turn it down.
    int flags = (mode == 0 ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open(f.Name.Text, flags);
    if (fd < 0) {
        Fail(DosErrorFromErrno(errno));
        return;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Directories, FIFOs and devices are not files to convert or replace.
        close(fd);
        Fail(DosAccessDenied);
        return;
    }
    f.Descriptor = fd;
    f.Open = true;
    f.Device = st.st_dev;
    f.Inode = st.st_ino;
    // Keeps the permission, setuid, setgid and sticky bits without the file type.
    f.Mode = st.st_mode & 07777;
    f.Owner = st.st_uid;
    f.Group = st.st_gid;
}

void CloseNamed(NamedFile& f) {
    if (!f.Open) return;
    close(f.Descriptor);
    f.Descriptor = -1;
    f.Open = false;
}

void EraseNamed(NamedFile& f) {
    if (!Usable(f.Name)) {
        Fail(DosFileNotFound);
        return;
    }
    if (unlink(f.Name.Text) != 0) Fail(DosErrorFromErrno(errno));
}

void RenameNamed(NamedFile& f, std::string_view newName) {
    static PathString Target;
    Assign(Target, newName);
    if (!Usable(f.Name) || !Usable(Target)) {
        Fail(DosPathNotFound);
        return;
    }
    if (rename(f.Name.Text, Target.Text) != 0) {
        Fail(DosErrorFromErrno(errno));
        return;
    }
    // The stored name changes only after success, so a failed rename still names the old file.
    Assign(f.Name, Target);
}

int TakeIoError() {
    int code = PendingIoError;
    PendingIoError = 0;
    return code;
}
