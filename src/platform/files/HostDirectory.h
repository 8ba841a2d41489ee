// Directories held open, and the calls on the names in them.
//
// A pass resolves its output's directory once and does every later step
// relative to the descriptor it holds: a directory of the path swapped for
// a link meanwhile changes nothing outside the directory that was opened.
// Each call returns 0 or the host's error number of the call that failed.
#pragma once

#include "platform/HostError.h"
#include "platform/HostReason.h"
#include "platform/files/FileIdentity.h"

#include <cstdint>
#include <string_view>

// All zero while closed, so that records of it lie in zeroed pages.
struct HostDirectory {
    int Descriptor;  // meaningful only while Open
    bool Open;
    FileIdentity Identity;
};

// The program's own refusals (NotRegularFile, ForeignLink, EntryChanged)
// come beside the host's error numbers: platform/HostReason.h.

// Opens the directory at path ("" is the current directory); relative to
// from when from is open and path is relative. Walked one component at a
// time from the directory held (from, else the start-up directory; "/"
// for an absolute path), each opened without following a link, and ".."
// taken as the host takes it there: a link on the way is followed only by
// the link rule, never by the host's own walk of the whole path.
HostError OpenDirectory(std::string_view path, HostDirectory& dir);
HostError OpenDirectoryAt(const HostDirectory& from, std::string_view path, HostDirectory& dir);
void CloseDirectory(HostDirectory& dir);
bool IsOpen(const HostDirectory& dir);

// The entry name in dir, a link at it not followed; ENOENT when it is free.
HostError LookAt(const HostDirectory& dir, const char* name, FileIdentity& identity);
// Opens the regular file name in dir for reading, or for reading and
// writing; a link at the name is followed only when follow is set (else
// ELOOP), which only a host without owners asks. The entry's kind is
// looked at first: a FIFO, a socket or a device is never opened
// (NotRegularFile), nor a directory (EISDIR); a file opened that is not
// the entry looked at is let go again (EntryChanged). identity is the
// file's as opened; where it holds, on the way in, the regular file just
// looked at by the caller (LookAt), that look stands for the first and the
// file opened must be that one.
HostError OpenFileAt(const HostDirectory& dir, const char* name, bool write, bool follow, int& descriptor,
               FileIdentity& identity);
// 0 when the file open on descriptor (for reading) could be opened for
// writing by this process, else the host's reason (a read-only file, a
// read-only mount, an immutable or append-only file): the test that it may
// be replaced, made without opening it for writing, so a file left as it
// is sees no close after writing and its lease is not broken.
HostError WritableCheck(int descriptor);
// Creates name in dir exclusively, opened for writing: an existing entry,
// also a link, is never opened or followed.
HostError CreateFileAt(const HostDirectory& dir, const char* name, uint32_t permissions, int& descriptor);
// The link at name: its target, cut to size bytes (length > size-1: too long).
HostError ReadLinkAt(const HostDirectory& dir, const char* name, char* target, int size, int& length);
// Swaps the two names in one step. EINVAL (or another refusal of the kind)
// where the file system cannot: see ExchangeRefused.
HostError ExchangeAt(const HostDirectory& dir, const char* first, const char* second);
bool ExchangeRefused(HostError error);
bool HeldByAnother(HostError error);
// Gives from the name to, replacing any entry of that name.
// HeldByAnother(error): the rename was refused because another program
// holds the replaced file open (Windows); the file stays as it was.
HostError RenameAt(const HostDirectory& dir, const char* from, const char* to);
// The same, but only to a free name: an entry that took it meanwhile stays
// and the call fails with EEXIST.
HostError RenameNoReplaceAt(const HostDirectory& dir, const char* from, const char* to);
HostError RemoveAt(const HostDirectory& dir, const char* name);
// Flushes the directory itself, so the renames in it are durable.
HostError SyncDirectory(const HostDirectory& dir);
// What a descriptor is open on.
HostError IdentityOf(int descriptor, FileIdentity& identity);
