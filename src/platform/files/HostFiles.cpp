#include "platform/files/HostFiles.h"

#include <cerrno>

namespace {

// Reads from the file's offset (at below 0) or from at on, until count
// bytes or the end.
HostResult<int> ReadUntil(int handle, int64_t at, int count, void* buffer) {
    unsigned char* p = static_cast<unsigned char*>(buffer);
    int total = 0;
    while (total < count) {
        HostResult<int> n = at < 0 ? HostRead(handle, p + total, count - total)
                                   : HostReadAt(handle, at + total, p + total, count - total);
        if (n.Error != 0) return n;
        if (n.Value == 0) break;
        total += n.Value;
    }
    return {total, 0};
}

}  // namespace

HostResult<int> HostReadFull(int handle, int count, void* buffer) { return ReadUntil(handle, -1, count, buffer); }

HostResult<int> HostReadAtFull(int handle, int64_t at, int count, void* buffer) {
    return ReadUntil(handle, at, count, buffer);
}

HostError HostWriteFull(int handle, int count, const void* buffer) {
    const unsigned char* p = static_cast<const unsigned char*>(buffer);
    int total = 0;
    while (total < count) {
        HostResult<int> n = HostWrite(handle, p + total, count - total);
        if (n.Error != 0) return n.Error;
        if (n.Value == 0) return ENOSPC;
        total += n.Value;
    }
    return 0;
}

namespace {

// The pieces from the byte done on: a copy of what is left of them, the
// first one cut to what it still lacks. Its count.
int PiecesLeft(const HostPiece* pieces, int count, int done, HostPiece* left) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        int skip = done < pieces[i].Count ? done : pieces[i].Count;
        done -= skip;
        if (skip == pieces[i].Count) continue;
        left[n++] = {static_cast<unsigned char*>(pieces[i].Bytes) + skip, pieces[i].Count - skip};
    }
    return n;
}

// Their bytes in all, or -1 where a count or their number is out of range.
int PiecesTotal(const HostPiece* pieces, int count) {
    if (count < 0 || count > HostPiecesMax) return -1;
    int total = 0;
    for (int i = 0; i < count; ++i) {
        if (!HostCountAllowed(pieces[i].Count)) return -1;
        total += pieces[i].Count;
    }
    return total;
}

}  // namespace

HostResult<int> HostReadPiecesFull(int handle, const HostPiece* pieces, int count, bool whole) {
    int want = PiecesTotal(pieces, count);
    if (want < 0) return {0, EINVAL};
    HostPiece left[HostPiecesMax];
    int total = 0;
    while (total < want) {
        HostResult<int> n = HostReadPieces(handle, left, PiecesLeft(pieces, count, total, left));
        if (n.Error != 0) return n;
        if (n.Value == 0) break;
        total += n.Value;
        if (!whole) break;
    }
    return {total, 0};
}

HostError HostWritePiecesFull(int handle, const HostPiece* pieces, int count) {
    int want = PiecesTotal(pieces, count);
    if (want < 0) return EINVAL;
    HostPiece left[HostPiecesMax];
    int total = 0;
    while (total < want) {
        HostResult<int> n = HostWritePieces(handle, left, PiecesLeft(pieces, count, total, left));
        if (n.Error != 0) return n.Error;
        if (n.Value == 0) return ENOSPC;
        total += n.Value;
    }
    return 0;
}
