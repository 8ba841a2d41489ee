// Windows files as handles: byte for byte, with no line-end
// translation (the handles are the host's own, never the C runtime's text
// streams). A file being converted is shared for reading alone, so no
// other program writes it while the pass reads, and a file that another
// program holds open for writing is refused with the host's reason.
#include "platform/files/HostFiles.h"

#include "platform/HostErrors-win32.h"
#include "platform/files/HandleTable-win32.h"
#include "platform/files/HostDirectory.h"
#include "platform/files/PathServices.h"
#include "platform/files/WidePath-win32.h"

#include <cstring>

namespace {

HANDLE HostHandle(int handle) { return HostHandleAt(HostDescriptorOf(handle)); }

HostResult<int> HandleOf(HANDLE h) {
    int descriptor = AdoptHandle(h);
    if (descriptor < 0) {
        CloseHandle(h);
        return {0, ErrorOfWindows(ERROR_TOO_MANY_OPEN_FILES)};
    }
    return {HostHandleOf(descriptor), 0};
}

const HostResult<int> NoHandle = {0, EBADF};

wchar_t Given[WidePathMax + 1];
wchar_t Wide[HostPathMax + 1];

// The host's long form of path; a pattern names no file.
bool Widen(const char* path) {
    if (!WidePath(path, Given)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    if (HasPattern(Given)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    if (FullHostPath(Given, Wide)) return true;
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
}

// A directory's reason is EISDIR; a device's or a pipe's NotRegularFile.
bool Regular(HANDLE h, int& why) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        why = NotRegularFile;
        return false;
    }
    if (!GetFileInformationByHandle(h, &info)) {
        why = LastHostError();
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        why = EISDIR;
        return false;
    }
    return true;
}

}  // namespace

HostResult<int> HostOpenForRead(const TextView& path) {
    if (NamesNoFile(path)) return {0, path.Overflow ? ENAMETOOLONG : ENOENT};
    if (!Widen(path.Text)) return {0, LastHostError()};
    HANDLE h = CreateFileW(Wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {0, LastHostError()};
    int why = 0;
    if (!Regular(h, why)) {
        CloseHandle(h);
        return {0, why};
    }
    return HandleOf(h);
}

HostError HostClose(int handle) {
    if (CloseDescriptor(HostDescriptorOf(handle))) return 0;
    return LastHostError();
}

HostResult<int> HostRead(int handle, void* buffer, int count) {
    HANDLE h = HostHandle(handle);
    if (h == INVALID_HANDLE_VALUE) return NoHandle;
    if (!HostCountAllowed(count)) return {0, EINVAL};
    DWORD n = 0;
    if (!ReadFile(h, buffer, static_cast<DWORD>(count), &n, nullptr)) {
        // A pipe whose writer has gone is the end of its text.
        if (GetLastError() == ERROR_BROKEN_PIPE) return {0, 0};
        return {0, LastHostError()};
    }
    return {static_cast<int>(n), 0};
}

HostResult<int> HostWrite(int handle, const void* buffer, int count) {
    HANDLE h = HostHandle(handle);
    if (h == INVALID_HANDLE_VALUE) return NoHandle;
    if (!HostCountAllowed(count)) return {0, EINVAL};
    DWORD n = 0;
    if (!WriteFile(h, buffer, static_cast<DWORD>(count), &n, nullptr)) return {0, LastHostError()};
    return {static_cast<int>(n), 0};
}

// Windows has no scatter read for files opened as these are: one piece
// after another, ending at the first that comes back short, so a pipe is
// read only as far as one read would.
HostResult<int> HostReadPieces(int handle, const HostPiece* pieces, int count) {
    int total = 0;
    for (int i = 0; i < count && i < HostPiecesMax; ++i) {
        HostResult<int> n = HostRead(handle, pieces[i].Bytes, pieces[i].Count);
        if (n.Error != 0) return total > 0 ? HostResult<int>{total, 0} : n;
        total += n.Value;
        if (n.Value < pieces[i].Count) break;
    }
    return {total, 0};
}

HostResult<int> HostWritePieces(int handle, const HostPiece* pieces, int count) {
    int total = 0;
    for (int i = 0; i < count && i < HostPiecesMax; ++i) {
        HostResult<int> n = HostWrite(handle, pieces[i].Bytes, pieces[i].Count);
        if (n.Error != 0) return total > 0 ? HostResult<int>{total, 0} : n;
        total += n.Value;
        if (n.Value < pieces[i].Count) break;
    }
    return {total, 0};
}

// The read at an offset moves a handle's own offset on Windows: it is put
// back after.
HostResult<int> HostReadAt(int handle, int64_t at, void* buffer, int count) {
    HANDLE h = HostHandle(handle);
    if (h == INVALID_HANDLE_VALUE) return NoHandle;
    LARGE_INTEGER zero{}, was{};
    if (!SetFilePointerEx(h, zero, &was, FILE_CURRENT)) return {0, LastHostError()};
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(static_cast<uint64_t>(at) & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(at) >> 32);
    DWORD n = 0;
    bool read = ReadFile(h, buffer, static_cast<DWORD>(count), &n, &where) != 0;
    DWORD error = read ? 0 : GetLastError();
    SetFilePointerEx(h, was, nullptr, FILE_BEGIN);
    if (!read && error != ERROR_HANDLE_EOF) return {0, ErrorOfWindows(error)};
    return {static_cast<int>(n), 0};
}

HostResult<int64_t> HostSeek(int handle, int method, int64_t distance) {
    HANDLE h = HostHandle(handle);
    if (h == INVALID_HANDLE_VALUE) return {0, EBADF};
    DWORD how = method == 2 ? FILE_END : (method == 1 ? FILE_CURRENT : FILE_BEGIN);
    LARGE_INTEGER move, at;
    move.QuadPart = distance;
    if (!SetFilePointerEx(h, move, &at, how)) return {0, LastHostError()};
    return {at.QuadPart, 0};
}

// The ranges of a sparse file are not walked here: a file reads as one
// run of data, its holes as zeros.
HostResult<bool> HostHasHole(int handle) { return {false, HostSeek(handle, 0, 0).Error}; }

HostError HostNextData(int handle, int64_t from, int64_t& position, bool& found) {
    HostResult<int64_t> size = HostFileSize(handle);
    if (size.Error != 0) return size.Error;
    position = from;
    found = from < size.Value;
    return 0;
}

HostResult<int64_t> HostNextHole(int handle, int64_t from) {
    HostResult<int64_t> size = HostFileSize(handle);
    if (size.Error != 0) return size;
    return {size.Value > from ? size.Value : from, 0};
}

bool HostIsFile(int handle) {
    HANDLE h = HostHandle(handle);
    return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK;
}

bool HostSameFile(int first, int second) {
    HANDLE x = HostHandle(first), y = HostHandle(second);
    if (x == INVALID_HANDLE_VALUE || y == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(x) != FILE_TYPE_DISK || GetFileType(y) != FILE_TYPE_DISK) return false;
    FileKey a, b;
    return FileKeyOf(x, a) && FileKeyOf(y, b) && SameKey(a, b);
}

HostError HostSetLength(int handle, int64_t length) {
    HANDLE h = HostHandle(handle);
    if (h == INVALID_HANDLE_VALUE) return EBADF;
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = length;
    if (SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) return 0;
    return LastHostError();
}

HostResult<int64_t> HostFileSize(int handle) {
    HANDLE h = HostHandle(handle);
    if (h == INVALID_HANDLE_VALUE) return {0, EBADF};
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) return {0, LastHostError()};
    return {size.QuadPart, 0};
}

// The read-only attribute is the one permission a Windows file shows.
HostResult<uint32_t> HostPermissions(int handle) {
    HANDLE h = HostHandle(handle);
    if (h == INVALID_HANDLE_VALUE) return {0, EBADF};
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return {0, LastHostError()};
    return {(info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444u : 0666u, 0};
}

HostError HostSync(int handle) {
    HANDLE h = HostHandle(handle);
    if (h == INVALID_HANDLE_VALUE) {
        return EBADF;
    }
    if (FlushFileBuffers(h)) return 0;
    return LastHostError();
}

namespace {

// Made at the start: the host runs no flushes meanwhile.
HostError SyncOutcomes[HostSyncsMax];
int SyncCount = 0;
HostError DirectoryOutcome = 0;

}  // namespace

void HostSyncsStart(const int* handles, int count, const HostDirectory* directory) {
    SyncCount = count < HostSyncsMax ? count : HostSyncsMax;
    for (int i = 0; i < SyncCount; ++i) SyncOutcomes[i] = HostSync(handles[i]);
    DirectoryOutcome = directory != nullptr ? SyncDirectory(*directory) : 0;
}

void HostSyncsEnd(HostError* errors, HostError& directoryError) {
    for (int i = 0; i < SyncCount; ++i) errors[i] = SyncOutcomes[i];
    directoryError = DirectoryOutcome;
    SyncCount = 0;
    DirectoryOutcome = 0;
}

void HostStartWriteback(int) {}

// No owner to give: the replacement's access list comes with its other
// attributes (platform/files/ExtendedAttributes.h).
HostError HostSetOwnership(int handle, uint32_t, uint32_t, uint32_t) {
    return HostHandle(handle) != INVALID_HANDLE_VALUE ? 0 : EBADF;
}

// No owners to keep.
bool HostMayKeepOwner(uint32_t) { return true; }
bool HostMayKeepGroup(uint32_t) { return true; }
