// The host's file descriptors behind the handle layer.
//
// A handle is the descriptor plus one, so a descriptor 0 is still a handle;
// every failure is a negated DOS error code.
#pragma once

#include <cstdint>

constexpr int HostReadOnly = 0;
constexpr int HostWriteOnly = 1;
constexpr int HostReadWrite = 2;

// Opens an existing regular file; anything else fails with access denied.
int HostOpen(const char* path, int mode);
// Creates a new file exclusively: an existing entry of that name, also a
// symlink, is never opened or followed. mode: the permission bits asked.
int HostCreateExclusive(const char* path, uint32_t permissions);
bool HostClose(int handle);
// One read or write; retried on EINTR. Returns the count moved or a
// negated DOS code.
int HostRead(int handle, void* buffer, int count);
int HostWrite(int handle, const void* buffer, int count);
bool HostSeek(int handle, int method, int64_t distance, int64_t& position);
// The open file's size as it is now, its position left alone; a negated
// DOS code on failure.
int64_t HostFileSize(int handle);
// Flushes the file's data to the disk; false on failure.
bool HostSync(int handle);
// Gives the file the owner (where permitted) and permission bits given.
bool HostSetOwnership(int handle, uint32_t mode, uint32_t owner, uint32_t group);
// True when anything at all has the name: a file, a directory, a device, a
// symlink (even a dangling one). Unsure (no permission to look) counts as taken.
bool HostNameTaken(const char* path);
// Flushes the directory that holds path, so a rename in it is durable.
void HostSyncDirectoryOf(const char* path);
