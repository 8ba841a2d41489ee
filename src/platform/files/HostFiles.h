// The host's file descriptors as handles: the one way every file is read
// and written, over a file opened by its name (HostOpenForRead) or made new
// in its directory (HostDirectory.h's CreateFileAt).
//
// A handle is the descriptor plus one, so a descriptor 0 is still a handle.
// Every call that can fail returns the host's error of the failing call
// (platform/HostError.h), alone or with its value.
#pragma once

#include "platform/HostError.h"
#include "platform/ShortString.h"

#include <cstdint>

constexpr int HostHandleOf(int descriptor) { return descriptor + 1; }
constexpr int HostDescriptorOf(int handle) { return handle - 1; }

// The most bytes one read or write moves; more is refused (EINVAL).
constexpr int HostCountMax = 32767;
constexpr bool HostCountAllowed(int count) { return count >= 0 && count <= HostCountMax; }

// Standard input and output as handles, for the runs whose text they carry.
constexpr int HostStandardInput = 0 + 1;
constexpr int HostStandardOutput = 1 + 1;

// The permissions of a new output that has no source to take them from.
constexpr uint32_t NewFilePermissions = 0666;

// Opens an existing regular file for reading; anything else fails (a
// directory with EISDIR, a FIFO or a device with NotRegularFile, a link the
// link rule does not follow with ForeignLink). The path is walked from the
// start-up directory as HostDirectory.h's OpenDirectory walks it; one that
// did not fit its string (Overflow) or is empty names no file.
HostResult<int> HostOpenForRead(const TextView& path);
// An interrupted close counts as closed, since the host has let the
// descriptor go by then and an output's data was flushed before.
HostError HostClose(int handle);
// One read or write of at most HostCountMax bytes; retried on EINTR, and
// waited for on a descriptor left non-blocking. The count moved.
HostResult<int> HostRead(int handle, void* buffer, int count);
HostResult<int> HostWrite(int handle, const void* buffer, int count);
// One read or write over pieces of memory in order, as if they were one
// run of bytes (at most HostPiecesMax pieces, each of at most HostCountMax
// bytes), retried and waited for as above. The count moved.
constexpr int HostPiecesMax = 128;
struct HostPiece {
    void* Bytes;
    int Count;
};
HostResult<int> HostReadPieces(int handle, const HostPiece* pieces, int count);
HostResult<int> HostWritePieces(int handle, const HostPiece* pieces, int count);
// A block over pieces: what one read gives, or with whole reads on until
// every piece is full or the file ends; and every byte written, over short
// writes (a write that takes nothing is a full disk).
HostResult<int> HostReadPiecesFull(int handle, const HostPiece* pieces, int count, bool whole);
HostError HostWritePiecesFull(int handle, const HostPiece* pieces, int count);
// One read from the offset at, the file's own offset left alone.
HostResult<int> HostReadAt(int handle, int64_t at, void* buffer, int count);
// Reads until count bytes or the end of the file: the count read.
HostResult<int> HostReadFull(int handle, int count, void* buffer);
// The same from the file's offset at on, its position left alone.
HostResult<int> HostReadAtFull(int handle, int64_t at, int count, void* buffer);
// Writes all count bytes, over short writes (a write that takes nothing is
// a full disk, ENOSPC).
HostError HostWriteFull(int handle, int count, const void* buffer);
// Moves the file's offset from its start (method 0), the offset (1) or its
// end (2): the new offset.
HostResult<int64_t> HostSeek(int handle, int method, int64_t distance);
// True when the file has a hole before its end. The file's offset is back
// at its start.
HostResult<bool> HostHasHole(int handle);
// Where the next data at or after from begins: found and its offset, or
// not found and the end of the file when only a hole follows. The file's
// offset is left anywhere.
HostError HostNextData(int handle, int64_t from, int64_t& position, bool& found);
// Where the hole after from begins (the end of the file counts as one).
HostResult<int64_t> HostNextHole(int handle, int64_t from);
// True when both handles are one regular file (a filter's output appended
// to its own input would never reach the input's end).
bool HostSameFile(int first, int second);
// True for a regular file, whose reads never wait for more to come (not a
// pipe, a terminal or a device).
bool HostIsFile(int handle);
// Sets the file's length: a longer file ends in a hole.
HostError HostSetLength(int handle, int64_t length);
// The open file's size as it is now, its position left alone.
HostResult<int64_t> HostFileSize(int handle);
// The open file's permission bits (no set-id or sticky bit).
HostResult<uint32_t> HostPermissions(int handle);
// Flushes the file's data to the disk.
HostError HostSync(int handle);
// At most this many files' flushes are under way at once.
constexpr int HostSyncsMax = 1024;
struct HostDirectory;
// Starts the flush of each of count files (at most HostSyncsMax), each as
// HostSync makes it, and of the directory given (its renames made durable;
// none: nullptr), and returns while they run where the host can run them
// so: all under way at once, one journal commit and one device flush can
// serve them all, none waits for any other file's data, and the caller goes
// on meanwhile. Elsewhere they are made now, one after another. The files
// and the directory stay open until HostSyncsEnd, which waits for them all:
// errors[i] is then 0 or the host's error of handles[i]'s flush, and
// directoryError the directory's (0 where none was given). One set at a
// time.
void HostSyncsStart(const int* handles, int count, const HostDirectory* directory);
void HostSyncsEnd(HostError* errors, HostError& directoryError);
// Starts writing the file's data to the disk and returns at once, so that
// a later HostSync of many files waits for them together. A hint: where
// the host has no such call, nothing happens.
void HostStartWriteback(int handle);
// A replacement takes the replaced file's owner, group and mode, then its
// extended attributes, and is flushed to disk last, so that it is there
// with all of them. Fails when the owner or group is refused and the file
// has not them already.
HostError HostSetOwnership(int handle, uint32_t mode, uint32_t owner, uint32_t group);
// True when a file this process makes can be given that owner: it is the
// process's own user, or the process is privileged. The same for a group:
// one of the process's groups.
bool HostMayKeepOwner(uint32_t owner);
bool HostMayKeepGroup(uint32_t group);
