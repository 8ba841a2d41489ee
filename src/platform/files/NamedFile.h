// The named-file services: one file variable bound to a path.
//
// Each call that can fail returns its DOS code, 0 when it succeeded.
#pragma once

#include "platform/ShortString.h"

#include <cstdint>

struct NamedFile {
    PathString Name;
    int Descriptor = 0;  // meaningful only while Open
    bool Open = false;
    // What the last successful OpenNamed found: which file it was, its
    // size and times, for NamedChanged, and the owner and mode that a
    // replacement of it takes.
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    int64_t ModifiedNs = 0;
    int64_t ChangedNs = 0;
    uint32_t Mode = 0;
    uint32_t Owner = 0;
    uint32_t Group = 0;
};

void AssignName(NamedFile& f, std::string_view name);
// Opens a regular file for reading (mode 0) or reading and writing (1),
// without blocking; anything not a regular file fails with access denied.
// Mode 1 tests a resolved output: a symlink at the name itself is not
// followed, so the file tested is the one the name holds.
int OpenNamed(NamedFile& f, int mode);
void CloseNamed(NamedFile& f);
// True when anything at all has f's name (a file, a directory, a device, a
// dangling symlink), or when it cannot be told.
bool NameTaken(NamedFile& f);
// Whether f's name still holds the file the last OpenNamed found, as it
// was then (its size, modification and change times): 0 when it does; 1
// when another entry has the name, none does, or the file was written
// meanwhile; -1 when it cannot be told (HostLastError says why). A file
// rewritten to the same size within one tick of the host's clock passes.
int NamedChanged(const NamedFile& f);
// Flushes the directory that holds f's name, so a rename in it is durable.
void SyncNamedDirectory(NamedFile& f);
// Gives the closed file the new name in one step, replacing any file of
// that name; f takes the new name.
int RenameNamed(NamedFile& f, std::string_view newName);
// The same, but only to a name that is free: an entry that took the name
// meanwhile stays, and the rename fails with "file exists".
int RenameNamedNoReplace(NamedFile& f, std::string_view newName);
// Copies every extended attribute of the open file f that can be read
// (its ACLs among them) onto the file of handle; false when one of them
// could not be read or set.
bool CopyNamedAttributes(NamedFile& f, int handle);
