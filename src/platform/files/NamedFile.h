// The named-file services: one file variable bound to a path, for the
// test of a command line's target.
//
#pragma once

#include "platform/HostError.h"
#include "platform/ShortString.h"

#include <cstdint>

struct NamedFile {
    PathString Name;
    int Descriptor = 0;  // meaningful only while Open
    bool Open = false;
};

void AssignName(NamedFile& f, std::string_view name);
// Opens a regular file for reading, without blocking; anything not a
// regular file fails (EISDIR for a directory, NotRegularFile for a FIFO, a
// socket or a device, ForeignLink for a link the link rule does not
// follow).
HostError OpenNamed(NamedFile& f);
void CloseNamed(NamedFile& f);
