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
