#include "platform/files/NamedFile.h"

#include "platform/files/HostDirectory.h"
#include "platform/files/HostFiles.h"
#include "platform/files/OutputName.h"
#include "platform/files/PathServices.h"

#include <cerrno>

void AssignName(NamedFile& f, std::string_view name) {
    Assign(f.Name, name);
    f.Descriptor = -1;
    f.Open = false;
}

// Opened as every input is (platform/files/OutputName.h).
HostError OpenNamed(NamedFile& f) {
    // An overlong name is never cut: it names no file at all.
    if (NamesNoFile(f.Name)) return f.Name.Overflow ? ENAMETOOLONG : ENOENT;
    FileIdentity identity;
    int descriptor = -1;
    HostError error = OpenFileByPath(View(f.Name), false, descriptor, identity);
    if (error != 0) return error;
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
