/*
 * Binds a record to a path, opens it for reading as a regular file and closes it again. AssignName
 * comes first, and Open then decides whether CloseNamed has anything to release.
 */
#include "platform/files/NamedFile.h"

#include "platform/files/DosErrors.h"
#include "platform/files/HostDirectory.h"
#include "platform/files/PathServices.h"

#include <cerrno>
#include <unistd.h>

void AssignName(NamedFile& f, std::string_view name) {
    Assign(f.Name, name);
    f.Descriptor = -1;
    f.Open = false;
    f.HostError = 0;
}

int OpenNamed(NamedFile& f) {
    // An overlong name is never cut: it names no file at all.
    if (NamesNoFile(f.Name)) {
        f.HostError = f.Name.Overflow ? ENAMETOOLONG : ENOENT;
        return f.Name.Overflow ? DosPathNotFound : DosFileNotFound;
    }
    FileIdentity identity;
    int fd = -1;
    // A zero result also clears the error left by an earlier failure.
    f.HostError = OpenFileAt(HostDirectory{}, f.Name.Text, false, true, fd, identity);
    if (f.HostError != 0) return f.HostError == EISDIR || f.HostError == NotRegularFile ? DosAccessDenied
                                                                                         : DosErrorFromErrno(f.HostError);
    f.Descriptor = fd;
    f.Open = true;
    return 0;
}

void CloseNamed(NamedFile& f) {
    // A repeated close stops here, before it could close a descriptor number the system has since
    // reused.
    if (!f.Open) return;
    close(f.Descriptor);
    f.Descriptor = -1;
    f.Open = false;
}
