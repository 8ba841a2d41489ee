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
    const HostDirectory* Directory = nullptr;  // stays open while listed
    NameString Name;
    int Descriptor = -1;  // open for writing until closed
    ScratchFile* Next = nullptr;
    bool Listed = false;
};

// Creates the scratch file name in dir exclusively and lists it; 0, or the
// host's error (EEXIST when the name is taken).
int CreateScratch(ScratchFile& scratch, const HostDirectory& dir, std::string_view name, uint32_t permissions);
// The scratch file took another name (or holds another program's file after
// a failed swap): it is no longer removed.
void ForgetScratch(ScratchFile& scratch);
// Closes it where still open, removes it and takes it off the list.
void RemoveScratch(ScratchFile& scratch);
// Removes every listed scratch file; safe in a signal handler.
void RemoveEveryScratch();
