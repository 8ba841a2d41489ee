/*
 * Puts a DOS-style handle interface over the host file calls: counts and handles come back as
 * plain values, and failures as negated DOS codes or false. Many functions only forward to the
 * host; the rest add range checks and loops over short transfers. The Full functions and the piece
 * functions keep a running total and ask again for what is missing, so a failure part way returns
 * the code and not the bytes already moved. No state is kept here between calls.
 */
#include "fileio/HandleFiles.h"

#include "platform/files/DosErrors.h"
#include "platform/files/HostFiles.h"
#include "platform/files/PathServices.h"

#include <cerrno>

// Handles pass to the host unchanged, so the two numberings have to agree.
static_assert(StandardInputHandle == HostStandardInput && StandardOutputHandle == HostStandardOutput);
// A full array of pieces goes to the host in one call, so this limit may not exceed the host's.
static_assert(HandlePiecesMax <= HostPiecesMax);

namespace {

constexpr int RefusedCount = -1;  // invalid function

// A path that names no file, as the host would say it: too long, or none.
int NoFileThere(const PathString& path) {
    // The host error tells a path that is too long from an empty one; the DOS code returned is the
    // same for both.
    HostRefusal(path.Overflow ? ENAMETOOLONG : ENOENT);
    return -DosPathNotFound;
}

}  // namespace

int HandleOpen(const PathString& path, uint16_t mode) {
    if (NamesNoFile(path)) return NoFileThere(path);
    return HostOpen(path.Text, mode & 0xFF);
}

bool HandleClose(int handle) { return HostClose(handle); }

int HandleRead(int handle, int count, void* buffer) {
    if (count < 0 || count > HandleCountMax) return RefusedCount;
    return HostRead(handle, buffer, count);
}

int HandleWrite(int handle, int count, const void* buffer) {
    if (count < 0 || count > HandleCountMax) return RefusedCount;
    return HostWrite(handle, buffer, count);
}

bool HandleSeek(int handle, int method, int64_t distance, int64_t& position) {
    int result = HostSeek(handle, method & 0xFF, distance, position);
    // The result is a negated code, so position receives it as a positive number, in place of an
    // offset.
    if (result < 0) position = -result;
    return result == 0;
}

int OpenForRead(const PathString& path) { return HandleOpen(path, HostReadOnly); }

int HandleOfDescriptor(int descriptor) { return HostHandleOf(descriptor); }

int DescriptorOfHandle(int handle) { return HostDescriptorOf(handle); }

int HandlePermissions(int handle) { return HostPermissions(handle); }

int64_t HandleSizeNow(int handle) { return HostFileSize(handle); }

// A count of zero or less returns 0 without a read. A count above HandleCountMax is refused by the
// first HandleRead, as the whole remainder is asked for at once.
int HandleReadFull(int handle, int count, void* buffer) {
    unsigned char* p = static_cast<unsigned char*>(buffer);
    int total = 0;
    while (total < count) {
        int n = HandleRead(handle, count - total, p + total);
        if (n < 0) return n;
        // The end of the file: the shorter total is the result, not an error.
        if (n == 0) break;
        total += n;
    }
    return total;
}

int HandleReadAt(int handle, int64_t at, int count, void* buffer) {
    unsigned char* p = static_cast<unsigned char*>(buffer);
    int total = 0;
    while (total < count) {
        // The offset advances with total, since the handle's own position does not move.
        // HandleCountMax is not applied here.
        int n = HostReadAt(handle, at + total, p + total, count - total);
        if (n < 0) return n;
        if (n == 0) break;
        total += n;
    }
    return total;
}

namespace {

// The pieces from the byte done on: a copy of what is left of them, the
// first one cut to what it still lacks. Its count.
int PiecesLeft(const HandlePiece* pieces, int count, int done, HostPiece* left) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        int skip = done < pieces[i].Count ? done : pieces[i].Count;
        done -= skip;
        if (skip == pieces[i].Count) continue;
        left[n++] = {static_cast<unsigned char*>(pieces[i].Bytes) + skip, pieces[i].Count - skip};
    }
    return n;
}

// The caller checks count first; 128 pieces of 32767 bytes make 4194176, which an int holds.
int PiecesTotal(const HandlePiece* pieces, int count) {
    int total = 0;
    for (int i = 0; i < count; ++i) {
        if (pieces[i].Count < 0 || pieces[i].Count > HandleCountMax) return RefusedCount;
        total += pieces[i].Count;
    }
    return total;
}

}  // namespace

int HandleReadPieces(int handle, const HandlePiece* pieces, int count, bool whole) {
    if (count < 0 || count > HandlePiecesMax) return RefusedCount;
    int want = PiecesTotal(pieces, count);
    if (want < 0) return want;
    HostPiece left[HandlePiecesMax];
    int total = 0;
    while (total < want) {
        // PiecesLeft fills left before the host call starts, and does so afresh each round from
        // total.
        int n = HostReadPieces(handle, left, PiecesLeft(pieces, count, total, left));
        if (n < 0) return n;
        if (n == 0) break;
        total += n;
        if (!whole) break;
    }
    return total;
}

int HandleWritePiecesFull(int handle, const HandlePiece* pieces, int count) {
    if (count < 0 || count > HandlePiecesMax) return RefusedCount;
    int want = PiecesTotal(pieces, count);
    if (want < 0) return want;
    HostPiece left[HandlePiecesMax];
    int total = 0;
    while (total < want) {
        int n = HostWritePieces(handle, left, PiecesLeft(pieces, count, total, left));
        if (n < 0) return n;
        // Bytes are still wanted here, so a write of none would otherwise repeat forever.
        if (n == 0) return -DosDiskFull;
        total += n;
    }
    return total;
}

// Like HandleReadFull, it refuses a count above HandleCountMax, through HandleWrite, so longer
// text has to come in parts.
int HandleWriteFull(int handle, int count, const void* buffer) {
    const unsigned char* p = static_cast<const unsigned char*>(buffer);
    int total = 0;
    while (total < count) {
        int n = HandleWrite(handle, count - total, p + total);
        if (n < 0) return n;
        if (n == 0) return -DosDiskFull;
        total += n;
    }
    return total;
}

int HandleHasHole(int handle) { return HostHasHole(handle); }

int HandleNextData(int handle, int64_t from, int64_t& position) { return HostNextData(handle, from, position); }

int HandleNextHole(int handle, int64_t from, int64_t& position) { return HostNextHole(handle, from, position); }

bool HandleSetLength(int handle, int64_t length) { return HostSetLength(handle, length); }

bool HandleSameFile(int first, int second) { return HostSameFile(first, second); }

bool HandleSync(int handle) { return HostSync(handle); }

void HandleSyncEach(const int* handles, int count, int* errors) { HostSyncEach(handles, count, errors); }

void HandleStartWriteback(int handle) { HostStartWriteback(handle); }

bool HandleAdoptOwnership(int handle, uint32_t mode, uint32_t owner, uint32_t group) {
    return HostSetOwnership(handle, mode, owner, group);
}

bool HandleMayKeepOwner(uint32_t owner) { return HostMayKeepOwner(owner); }

bool HandleMayKeepGroup(uint32_t group) { return HostMayKeepGroup(group); }

// Read it before the next handle call that may fail, which would replace it.
int HandleHostError() { return HostLastError(); }
