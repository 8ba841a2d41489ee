#include "fileio/HandleFiles.h"

#include "platform/files/DosErrors.h"
#include "platform/files/HostFiles.h"
#include "platform/files/PathServices.h"

#include <cerrno>

static_assert(StandardInputHandle == HostStandardInput && StandardOutputHandle == HostStandardOutput);

namespace {

constexpr int RefusedCount = -1;  // invalid function

// A path that names no file, as the host would say it: too long, or none.
int NoFileThere(const PathString& path) {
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
    if (result < 0) position = -result;
    return result == 0;
}

int OpenForRead(const PathString& path) { return HandleOpen(path, HostReadOnly); }

int HandleOfDescriptor(int descriptor) { return HostHandleOf(descriptor); }

int DescriptorOfHandle(int handle) { return HostDescriptorOf(handle); }

int HandlePermissions(int handle) { return HostPermissions(handle); }

int64_t HandleSizeNow(int handle) { return HostFileSize(handle); }

int HandleReadFull(int handle, int count, void* buffer) {
    unsigned char* p = static_cast<unsigned char*>(buffer);
    int total = 0;
    while (total < count) {
        int n = HandleRead(handle, count - total, p + total);
        if (n < 0) return n;
        if (n == 0) break;
        total += n;
    }
    return total;
}

int HandleReadAt(int handle, int64_t at, int count, void* buffer) {
    unsigned char* p = static_cast<unsigned char*>(buffer);
    int total = 0;
    while (total < count) {
        int n = HostReadAt(handle, at + total, p + total, count - total);
        if (n < 0) return n;
        if (n == 0) break;
        total += n;
    }
    return total;
}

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

void HandleSyncsStart(const int* handles, int count, const HostDirectory* directory) {
    HostSyncsStart(handles, count, directory);
}

void HandleSyncsEnd(int* errors, int& directoryError) { HostSyncsEnd(errors, directoryError); }

void HandleStartWriteback(int handle) { HostStartWriteback(handle); }

bool HandleAdoptOwnership(int handle, uint32_t mode, uint32_t owner, uint32_t group) {
    return HostSetOwnership(handle, mode, owner, group);
}

bool HandleMayKeepOwner(uint32_t owner) { return HostMayKeepOwner(owner); }

bool HandleMayKeepGroup(uint32_t group) { return HostMayKeepGroup(group); }

int HandleHostError() { return HostLastError(); }
