// Scratch files: the new texts not yet under their names.
//
// Each is a record on one cleanup list from its creation until it takes a
// name or is removed; every abnormal end (a signal, Ctrl-C, the end of
// keyboard input, a failed pass) removes what is on the list. The records
// belong to their callers; the list only links them.
#pragma once

#include "platform/files/HostDirectory.h"
#include "platform/ShortString.h"

struct ScratchFile {
    // All zero while not made, so that records of it lie in zeroed pages.
    const HostDirectory* Directory;  // stays open while listed
    NameString Name;
    int Descriptor;  // open for writing while Writing
    bool Writing;
    ScratchFile* Next;
    bool Listed;
};

// Creates the scratch file name in dir exclusively and lists it; 0, or the
// host's error (EEXIST when the name is taken).
HostError CreateScratch(ScratchFile& scratch, const HostDirectory& dir, std::string_view name, uint32_t permissions);
// The scratch file took another name (or holds another program's file after
// a failed swap): it is no longer removed.
void ForgetScratch(ScratchFile& scratch);
// Closes it where still open, removes it and takes it off the list; 0, or
// the host's error when its name could not be removed (the file is then
// left, and off the list all the same: its directory may close).
HostError RemoveScratch(ScratchFile& scratch);
// Removes every listed scratch file; safe in a signal handler.
void RemoveEveryScratch();
