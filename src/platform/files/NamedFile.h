// The named-file services: one file variable bound to a path, for the
// test of a command line's target.
//
// Each call that can fail returns its DOS code, 0 when it succeeded, and
// keeps the host's error of the failing call in HostError.
#pragma once

#include "platform/ShortString.h"

#include <cstdint>

struct NamedFile {
    PathString Name;
    int Descriptor = 0;  // meaningful only while Open
    bool Open = false;
    int HostError = 0;   // the host's error of the last failed call
};

void AssignName(NamedFile& f, std::string_view name);
// Opens a regular file for reading, without blocking; anything not a
// regular file fails with access denied (HostError: EISDIR for a
// directory, NotRegularFile for a FIFO, a socket or a device, ForeignLink
// for a link the link rule does not follow).
int OpenNamed(NamedFile& f);
void CloseNamed(NamedFile& f);
