// The handle file layer: the only path by which the programs read their
// input and write their output. Failures are values: a handle of 1 and up,
// or a negated DOS error code, with the host's own error of the failing
// call kept for HandleHostError. What the programs do with names (the
// output's directory, its links, the scratch file, the replaced file's
// attributes, the rename, the directory's flush) goes through
// platform/files/HostDirectory.h, OutputName.h and ScratchFiles.h, which
// hand over descriptors; the program bodies call nothing below these.
#pragma once

#include "platform/ShortString.h"

#include <cstdint>

constexpr int HandleCountMax = 32767;

// Paths are NUL-terminated by every string operation, so they go to the
// host as they are. Opens an existing regular file in the access mode of
// mode's low byte (HostFiles.h's modes, passed on to the host); the
// programs only ever open for reading, since an output is made new in its
// directory (HostDirectory.h's CreateFileAt).
int HandleOpen(const PathString& path, uint16_t mode);
bool HandleClose(int handle);
int HandleRead(int handle, int count, void* buffer);
int HandleWrite(int handle, int count, const void* buffer);
// Standard input and output, for the runs whose text they carry.
constexpr int StandardInputHandle = 1;
constexpr int StandardOutputHandle = 2;
// Method 0 from the start, 1 from the position, 2 from the end; on failure
// false, and position holds the DOS code.
bool HandleSeek(int handle, int method, int64_t distance, int64_t& position);

int OpenForRead(const PathString& path);
// A descriptor that the directory layer opened, as a handle, and back.
int HandleOfDescriptor(int descriptor);
int DescriptorOfHandle(int handle);
// The permissions of a new output that has no source to take them from.
constexpr uint32_t NewFilePermissions = 0666;
// The open file's permission bits, set-id and sticky bits left out; a
// negated DOS code on failure.
int HandlePermissions(int handle);
// The size as it is now, without moving the position (one look, no seek);
// a negated DOS code on failure.
int64_t HandleSizeNow(int handle);

// Reads until count bytes or the end of the file; the count read, or a
// negated DOS code.
int HandleReadFull(int handle, int count, void* buffer);
// The same from the file's offset at on, its position left alone.
int HandleReadAt(int handle, int64_t at, int count, void* buffer);
// A block read or written in one call, as the pieces of memory it sits
// in, in order (at most HandlePiecesMax, each of at most HandleCountMax
// bytes). HandleReadPieces takes what one read gives, or with whole reads
// on until every piece is full or the file ends; HandleWritePiecesFull
// writes every byte, over short writes. Both return the count moved, or a
// negated DOS code.
constexpr int HandlePiecesMax = 128;
struct HandlePiece {
    void* Bytes;
    int Count;
};
int HandleReadPieces(int handle, const HandlePiece* pieces, int count, bool whole);
int HandleWritePiecesFull(int handle, const HandlePiece* pieces, int count);
// Writes all count bytes, over short writes; count, or a negated DOS code
// (a write that takes nothing is a full disk).
int HandleWriteFull(int handle, int count, const void* buffer);
// The holes of a sparse file. HandleHasHole: 1 when there is one before
// the end (the offset back at the start), 0 when none. HandleNextData: 1
// and where data begins at or after from, or 0 and the end when only a
// hole follows. HandleNextHole: 1 and where the hole after from begins
// (the end counts as one). Failures are negated DOS codes.
int HandleHasHole(int handle);
int HandleNextData(int handle, int64_t from, int64_t& position);
int HandleNextHole(int handle, int64_t from, int64_t& position);
bool HandleSetLength(int handle, int64_t length);
// True when both handles are one regular file.
bool HandleSameFile(int first, int second);
// A replacement takes the replaced file's owner, group and mode, then its
// extended attributes, and is flushed to disk last, so that it is there
// with all of them. False when the owner or group is refused.
bool HandleAdoptOwnership(int handle, uint32_t mode, uint32_t owner, uint32_t group);
// Whether a new file of this run can have that owner, or that group, as a
// replacement of a file of theirs must.
bool HandleMayKeepOwner(uint32_t owner);
bool HandleMayKeepGroup(uint32_t group);
bool HandleSync(int handle);
// Flushes many handles together, each with its own outcome: errors[i] is
// 0 or the host's error (errno) of handles[i]'s flush.
void HandleSyncEach(const int* handles, int count, int* errors);
// Starts the handle's writeback without waiting; HandleSync still flushes.
void HandleStartWriteback(int handle);
// The host's error (errno) of the handle call that failed last, taken at
// that call.
int HandleHostError();
