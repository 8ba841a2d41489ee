// The handle file layer: the only path by which the programs read their
// input and write their output. Failures are values: a handle of 1 and up,
// or a negated DOS error code.
#pragma once

#include "platform/ShortString.h"

#include <cstdint>

constexpr int HandleCountMax = 32767;

int HandleCreate(PathString& path, uint16_t attribute);
int HandleOpen(PathString& path, uint16_t mode);
bool HandleClose(int handle);
int HandleRead(int handle, int count, void* buffer);
int HandleWrite(int handle, int count, const void* buffer);
bool HandleSeek(int handle, int method, int64_t distance, int64_t& position);

int OpenForRead(PathString path);
int CreateForWrite(PathString path);
// The same for the scratch file: readable by its owner alone until it
// takes the replaced file's mode.
int CreatePrivateForWrite(PathString path);
// The file's size, learnt at its end, with the file put back at its start;
// -1 when either seek fails (a file left at its end would read as empty).
int64_t HandleFileSize(int handle);

// Reads until count bytes or the end of the file; the count read, or a
// negated DOS code.
int HandleReadFull(int handle, int count, void* buffer);
// Writes all count bytes, over short writes; count, or a negated DOS code
// (a write that takes nothing is a full disk).
int HandleWriteFull(int handle, int count, const void* buffer);
// Flushes the file to disk, then gives it a replaced file's owner and mode.
bool HandleSync(int handle);
bool HandleAdoptOwnership(int handle, uint32_t mode, uint32_t owner, uint32_t group);
