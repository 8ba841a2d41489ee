// The host's file descriptors behind the handle layer.
//
// A handle is the descriptor plus one, so a descriptor 0 is still a handle;
// every failure is a negated DOS error code, and the host's own error of
// the failing call is kept for HostLastError.
#pragma once

#include <cstdint>

constexpr int HostHandleOf(int descriptor) { return descriptor + 1; }
constexpr int HostDescriptorOf(int handle) { return handle - 1; }

// The handle layer's access modes; the programs themselves only read
// through an open, since every output is made new.
constexpr int HostReadOnly = 0;
constexpr int HostWriteOnly = 1;
constexpr int HostReadWrite = 2;

// Standard input and output as handles, for the runs whose text they carry.
constexpr int HostStandardInput = 0 + 1;
constexpr int HostStandardOutput = 1 + 1;

// Opens an existing regular file in one of the access modes above (write
// only opens for reading too); anything else fails with access denied (a
// directory's reason EISDIR, a FIFO's or a device's NotRegularFile, a link
// the link rule does not follow ForeignLink). The path is walked from the
// start-up directory as HostDirectory.h's OpenDirectory walks it.
int HostOpen(const char* path, int mode);
// True when the descriptor is closed; an interrupted close counts, since
// the host has let the descriptor go by then and an output's data was
// flushed before.
bool HostClose(int handle);
// One read or write; retried on EINTR, and waited for on a descriptor left
// non-blocking. Returns the count moved or a negated DOS code.
int HostRead(int handle, void* buffer, int count);
int HostWrite(int handle, const void* buffer, int count);
// One read or write over pieces of memory in order, as if they were one
// run of bytes (at most HostPiecesMax pieces, each of at most 32,767
// bytes), retried and waited for as above. Returns the count moved or a
// negated DOS code.
constexpr int HostPiecesMax = 128;
struct HostPiece {
    void* Bytes;
    int Count;
};
int HostReadPieces(int handle, const HostPiece* pieces, int count);
int HostWritePieces(int handle, const HostPiece* pieces, int count);
// One read from the offset at, the file's own offset left alone.
int HostReadAt(int handle, int64_t at, void* buffer, int count);
// Moves the file's offset from its start (method 0), the offset (1) or its
// end (2): 0 and the new offset in position, or a negated DOS code and
// position untouched.
int HostSeek(int handle, int method, int64_t distance, int64_t& position);
// 1 when the file has a hole before its end, 0 when it has none; a negated
// DOS code on failure. The file's offset is back at its start.
int HostHasHole(int handle);
// Where the next data at or after from begins: 1 and its offset; 0 and the
// end of the file when only a hole follows; a negated DOS code on failure.
// The file's offset is left anywhere.
int HostNextData(int handle, int64_t from, int64_t& position);
// Where the hole after from begins (the end of the file counts as one):
// 1 and its offset, or a negated DOS code.
int HostNextHole(int handle, int64_t from, int64_t& position);
// True when both handles are one regular file (a filter's output appended
// to its own input would never reach the input's end).
bool HostSameFile(int first, int second);
// Sets the file's length: a longer file ends in a hole.
bool HostSetLength(int handle, int64_t length);
// The open file's size as it is now, its position left alone; a negated
// DOS code on failure.
int64_t HostFileSize(int handle);
// The open file's permission bits (no set-id or sticky bit); a negated
// DOS code on failure.
int HostPermissions(int handle);
// Flushes the file's data to the disk; false on failure.
bool HostSync(int handle);
// Flushes each of count files to the disk as HostSync does, all under way
// at once where the host can (so one journal commit and one device flush
// can serve them all, and none waits for any other file's data); errors[i]
// is 0 or the host's error of handles[i]'s flush.
void HostSyncEach(const int* handles, int count, int* errors);
// Starts writing the file's data to the disk and returns at once, so that
// a later HostSync of many files waits for them together. A hint: where
// the host has no such call, nothing happens.
void HostStartWriteback(int handle);
// Gives the file the owner, group and permission bits given; false when the
// owner or group is refused and the file has not them already.
bool HostSetOwnership(int handle, uint32_t mode, uint32_t owner, uint32_t group);
// True when a file this process makes can be given that owner: it is the
// process's own user, or the process is privileged. The same for a group:
// one of the process's groups.
bool HostMayKeepOwner(uint32_t owner);
bool HostMayKeepGroup(uint32_t group);
// Records error as the last failure, for a refusal that no host call
// made (a name too long to pass on): the negated DOS code.
int HostRefusal(int error);
// The host's own number (errno) of the failure of the last call that
// failed, taken at that call, so a report gives that call's reason.
int HostLastError();
