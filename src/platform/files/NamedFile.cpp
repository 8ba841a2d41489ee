#include "platform/files/NamedFile.h"

#include "platform/files/DosErrors.h"
#include "platform/files/HostDirectory.h"
#include "platform/files/HostFiles.h"
#include "platform/files/OutputName.h"
#include "platform/files/PathServices.h"

#include <cerrno>

void AssignName(NamedFile& f, std::string_view name) {
    Assign(f.Name, name);
    f.Descriptor = -1;
    f.Open = false;
    f.HostError = 0;
}

// Opened as every input is (platform/files/OutputName.h).
int OpenNamed(NamedFile& f) {
    // An overlong name is never cut: it names no file at all.
    if (NamesNoFile(f.Name)) {
        f.HostError = f.Name.Overflow ? ENAMETOOLONG : ENOENT;
        return f.Name.Overflow ? DosPathNotFound : DosFileNotFound;
    }
    FileIdentity identity;
    int descriptor = -1;
    int error = OpenFileByPath(View(f.Name), false, descriptor, identity);
    f.HostError = error;
    if (error == NotRegularFile || error == ForeignLink || error == EntryChanged || error == EISDIR)
        return DosAccessDenied;
    if (error != 0) return DosErrorFromErrno(error);
    f.Descriptor = descriptor;
    f.Open = true;
    return 0;
}

void CloseNamed(NamedFile& f) {
    if (!f.Open) return;
    HostClose(HostHandleOf(f.Descriptor));
    f.Descriptor = -1;
    f.Open = false;
}
