// Windows files behind the handle layer: byte for byte, with no line-end
// translation (the handles are the host's own, never the C runtime's text
// streams). A file being converted is shared for reading alone, so no
// other program writes it while the pass reads, and a file that another
// program holds open for writing is refused with the host's reason.
#include "platform/files/HostFiles.h"

#include "platform/HostErrors-win32.h"
#include "platform/files/DosErrors.h"
#include "platform/files/HandleTable-win32.h"
#include "platform/files/HostDirectory.h"
#include "platform/files/WidePath-win32.h"

#include <cstring>

namespace {

// The host's error of the call that failed last, taken at that call.
int LastFailure = 0;

int Failure() {
    LastFailure = LastHostError();
    return -DosErrorFromErrno(LastFailure);
}

int FailWith(DWORD error) {
    SetLastError(error);
    return Failure();
}

HANDLE HostHandle(int handle) { return HostHandleAt(HostDescriptorOf(handle)); }

int HandleOf(HANDLE h) {
    int descriptor = AdoptHandle(h);
    if (descriptor < 0) {
        CloseHandle(h);
        return FailWith(ERROR_TOO_MANY_OPEN_FILES);
    }
    return HostHandleOf(descriptor);
}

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

int HostOpen(const char* path, int mode) {
    if (!Widen(path)) return Failure();
    DWORD access = mode == HostWriteOnly ? GENERIC_WRITE : (mode == HostReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ);
    HANDLE h = CreateFileW(Wide, access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Failure();
    int why = 0;
    if (!Regular(h, why)) {
        CloseHandle(h);
        LastFailure = why;
        return -DosAccessDenied;
    }
    return HandleOf(h);
}

bool HostClose(int handle) {
    if (CloseDescriptor(HostDescriptorOf(handle))) return true;
    Failure();
    return false;
}

int HostRead(int handle, void* buffer, int count) {
    HANDLE h = HostHandle(handle);
    if (h == INVALID_HANDLE_VALUE) return FailWith(ERROR_INVALID_HANDLE);
    DWORD n = 0;
    if (!ReadFile(h, buffer, static_cast<DWORD>(count), &n, nullptr)) {
        // A pipe whose writer has gone is the end of its text.
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
        return Failure();
    }
    return static_cast<int>(n);
}

int HostWrite(int handle, const void* buffer, int count) {
    HANDLE h = HostHandle(handle);
    if (h == INVALID_HANDLE_VALUE) return FailWith(ERROR_INVALID_HANDLE);
    DWORD n = 0;
    if (!WriteFile(h, buffer, static_cast<DWORD>(count), &n, nullptr)) return Failure();
    return static_cast<int>(n);
}

// Windows has no scatter read for files opened as these are: one piece
// after another, ending at the first that comes back short, so a pipe is
// read only as far as one read would.
int HostReadPieces(int handle, const HostPiece* pieces, int count) {
    int total = 0;
    for (int i = 0; i < count && i < HostPiecesMax; ++i) {
        int n = HostRead(handle, pieces[i].Bytes, pieces[i].Count);
        if (n < 0) return total > 0 ? total : n;
        total += n;
        if (n < pieces[i].Count) break;
    }
    return total;
}

int HostWritePieces(int handle, const HostPiece* pieces, int count) {
    int total = 0;
    for (int i = 0; i < count && i < HostPiecesMax; ++i) {
        int n = HostWrite(handle, pieces[i].Bytes, pieces[i].Count);
        if (n < 0) return total > 0 ? total : n;
        total += n;
        if (n < pieces[i].Count) break;
    }
    return total;
}

// The read at an offset moves a handle's own offset on Windows: it is put
// back after.
int HostReadAt(int handle, int64_t at, void* buffer, int count) {
    HANDLE h = HostHandle(handle);
    if (h == INVALID_HANDLE_VALUE) return FailWith(ERROR_INVALID_HANDLE);
    LARGE_INTEGER zero{}, was{};
    if (!SetFilePointerEx(h, zero, &was, FILE_CURRENT)) return Failure();
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(static_cast<uint64_t>(at) & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(at) >> 32);
    DWORD n = 0;
    bool read = ReadFile(h, buffer, static_cast<DWORD>(count), &n, &where) != 0;
    DWORD error = read ? 0 : GetLastError();
    SetFilePointerEx(h, was, nullptr, FILE_BEGIN);
    if (!read && error != ERROR_HANDLE_EOF) return FailWith(error);
    return static_cast<int>(n);
}

int HostSeek(int handle, int method, int64_t distance, int64_t& position) {
    HANDLE h = HostHandle(handle);
    if (h == INVALID_HANDLE_VALUE) return FailWith(ERROR_INVALID_HANDLE);
    DWORD how = method == 2 ? FILE_END : (method == 1 ? FILE_CURRENT : FILE_BEGIN);
    LARGE_INTEGER move, at;
    move.QuadPart = distance;
    if (!SetFilePointerEx(h, move, &at, how)) return Failure();
    position = at.QuadPart;
    return 0;
}

// The ranges of a sparse file are not walked here: a file reads as one
// run of data, its holes as zeros.
int HostHasHole(int handle) {
    int64_t position = 0;
    int r = HostSeek(handle, 0, 0, position);
    return r < 0 ? r : 0;
}

int HostNextData(int handle, int64_t from, int64_t& position) {
    int64_t size = HostFileSize(handle);
    if (size < 0) return static_cast<int>(size);
    position = from;
    return from < size ? 1 : 0;
}

int HostNextHole(int handle, int64_t from, int64_t& position) {
    int64_t size = HostFileSize(handle);
    if (size < 0) return static_cast<int>(size);
    position = size > from ? size : from;
    return 1;
}

bool HostSameFile(int first, int second) {
    HANDLE x = HostHandle(first), y = HostHandle(second);
    if (x == INVALID_HANDLE_VALUE || y == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(x) != FILE_TYPE_DISK || GetFileType(y) != FILE_TYPE_DISK) return false;
    FileKey a, b;
    return FileKeyOf(x, a) && FileKeyOf(y, b) && SameKey(a, b);
}

bool HostSetLength(int handle, int64_t length) {
    HANDLE h = HostHandle(handle);
    if (h == INVALID_HANDLE_VALUE) return false;
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = length;
    if (SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) return true;
    Failure();
    return false;
}

int64_t HostFileSize(int handle) {
    HANDLE h = HostHandle(handle);
    if (h == INVALID_HANDLE_VALUE) return FailWith(ERROR_INVALID_HANDLE);
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) return Failure();
    return size.QuadPart;
}

// The read-only attribute is the one permission a Windows file shows.
int HostPermissions(int handle) {
    HANDLE h = HostHandle(handle);
    if (h == INVALID_HANDLE_VALUE) return FailWith(ERROR_INVALID_HANDLE);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return Failure();
    return (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
}

bool HostSync(int handle) {
    HANDLE h = HostHandle(handle);
    if (h == INVALID_HANDLE_VALUE) {
        HostRefusal(EBADF);
        return false;
    }
    if (FlushFileBuffers(h)) return true;
    Failure();
    return false;
}

void HostSyncEach(const int* handles, int count, int* errors) {
    for (int i = 0; i < count; ++i) errors[i] = HostSync(handles[i]) ? 0 : HostLastError();
}

void HostStartWriteback(int) {}

// No owner to give: the replacement's access list comes with its other
// attributes (platform/files/ExtendedAttributes.h).
bool HostSetOwnership(int handle, uint32_t, uint32_t, uint32_t) { return HostHandle(handle) != INVALID_HANDLE_VALUE; }

// No owners to keep.
bool HostMayKeepOwner(uint32_t) { return true; }
bool HostMayKeepGroup(uint32_t) { return true; }

int HostRefusal(int error) {
    LastFailure = error;
    return -DosErrorFromErrno(error);
}

int HostLastError() { return LastFailure; }
