// Windows files behind the handle layer: byte for byte, with no line-end
// translation (the handles are the host's own, never the C runtime's text
// streams). A file being converted is shared for reading alone, so no
// other program writes it while the pass reads, and a file that another
// program holds open for writing is refused with the host's reason.
#include "platform/files/HostFiles.h"

#include "platform/files/DosErrors.h"
#include "platform/files/HandleTable-win32.h"
#include "platform/files/PathServices.h"
#include "platform/files/WidePath-win32.h"

#include <cstring>

namespace {

HANDLE Table[HandleSlots];
bool TableReady = false;

void MakeReady() {
    if (TableReady) return;
    for (HANDLE& h : Table) h = INVALID_HANDLE_VALUE;
    Table[0] = GetStdHandle(STD_INPUT_HANDLE);
    Table[1] = GetStdHandle(STD_OUTPUT_HANDLE);
    Table[2] = GetStdHandle(STD_ERROR_HANDLE);
    TableReady = true;
}

DWORD LastError = 0;

int Failure() {
    LastError = GetLastError();
    return -DosErrorFromErrno(static_cast<int>(LastError));
}

int FailWith(DWORD error) {
    SetLastError(error);
    return Failure();
}

wchar_t Wide[WidePathMax + 1];

bool Widen(const char* path) {
    if (WidePath(path, Wide)) return true;
    SetLastError(ERROR_INVALID_NAME);
    return false;
}

bool Regular(HANDLE h, DWORD& why) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)) {
        why = ERROR_ACCESS_DENIED;
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        why = ERROR_DIRECTORY;
        return false;
    }
    return true;
}

}  // namespace

HANDLE HostHandleOf(int handle) {
    MakeReady();
    if (handle < 1 || handle > HandleSlots) return INVALID_HANDLE_VALUE;
    return Table[handle - 1];
}

int AdoptHostHandle(HANDLE h) {
    MakeReady();
    for (int slot = 3; slot < HandleSlots; ++slot) {
        if (Table[slot] != INVALID_HANDLE_VALUE) continue;
        Table[slot] = h;
        return slot + 1;
    }
    return 0;
}

void ReleaseHostHandle(int handle) {
    if (handle >= 4 && handle <= HandleSlots) Table[handle - 1] = INVALID_HANDLE_VALUE;
}

int HostOpen(const char* path, int mode) {
    if (!Widen(path)) return Failure();
    DWORD access = mode == HostWriteOnly ? GENERIC_WRITE : (mode == HostReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ);
    HANDLE h = CreateFileW(Wide, access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Failure();
    DWORD why = 0;
    if (!Regular(h, why)) {
        CloseHandle(h);
        FailWith(why);
        return -DosAccessDenied;
    }
    int handle = AdoptHostHandle(h);
    if (handle == 0) {
        CloseHandle(h);
        return FailWith(ERROR_TOO_MANY_OPEN_FILES);
    }
    return handle;
}

// Windows has no permission bits: a new file takes its directory's
// inherited access list, as every file made there does.
int HostCreateExclusive(const char* path, uint32_t) {
    if (!Widen(path)) return Failure();
    HANDLE h = CreateFileW(Wide, GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC | READ_CONTROL,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Failure();
    int handle = AdoptHostHandle(h);
    if (handle == 0) {
        CloseHandle(h);
        return FailWith(ERROR_TOO_MANY_OPEN_FILES);
    }
    return handle;
}

bool HostClose(int handle) {
    HANDLE h = HostHandleOf(handle);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool closed = CloseHandle(h) != 0;
    if (!closed) LastError = GetLastError();
    ReleaseHostHandle(handle);
    return closed;
}

int HostRead(int handle, void* buffer, int count) {
    HANDLE h = HostHandleOf(handle);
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
    HANDLE h = HostHandleOf(handle);
    if (h == INVALID_HANDLE_VALUE) return FailWith(ERROR_INVALID_HANDLE);
    DWORD n = 0;
    if (!WriteFile(h, buffer, static_cast<DWORD>(count), &n, nullptr)) return Failure();
    return static_cast<int>(n);
}

int HostSeek(int handle, int method, int64_t distance, int64_t& position) {
    HANDLE h = HostHandleOf(handle);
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
    BY_HANDLE_FILE_INFORMATION a, b;
    HANDLE x = HostHandleOf(first), y = HostHandleOf(second);
    if (x == INVALID_HANDLE_VALUE || y == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(x) != FILE_TYPE_DISK || GetFileType(y) != FILE_TYPE_DISK) return false;
    if (!GetFileInformationByHandle(x, &a) || !GetFileInformationByHandle(y, &b)) return false;
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

bool HostSetLength(int handle, int64_t length) {
    HANDLE h = HostHandleOf(handle);
    if (h == INVALID_HANDLE_VALUE) return false;
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = length;
    return SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) != 0;
}

int64_t HostFileSize(int handle) {
    HANDLE h = HostHandleOf(handle);
    if (h == INVALID_HANDLE_VALUE) return FailWith(ERROR_INVALID_HANDLE);
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) return Failure();
    return size.QuadPart;
}

// The read-only attribute is the one permission a Windows file shows.
int HostPermissions(int handle) {
    HANDLE h = HostHandleOf(handle);
    if (h == INVALID_HANDLE_VALUE) return FailWith(ERROR_INVALID_HANDLE);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return Failure();
    return (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
}

bool HostSync(int handle) {
    HANDLE h = HostHandleOf(handle);
    if (h == INVALID_HANDLE_VALUE) return false;
    if (FlushFileBuffers(h)) return true;
    LastError = GetLastError();
    return false;
}

void HostStartWriteback(int) {}

// No owner to give: the replacement's access list comes with its other
// attributes (platform/files/ExtendedAttributes.h).
bool HostSetOwnership(int handle, uint32_t, uint32_t, uint32_t) { return HostHandleOf(handle) != INVALID_HANDLE_VALUE; }

bool HostNameTaken(const char* path) {
    if (!Widen(path)) return true;
    if (GetFileAttributesW(Wide) != INVALID_FILE_ATTRIBUTES) return true;
    DWORD e = GetLastError();
    return e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND;
}

// A rename made with MOVEFILE_WRITE_THROUGH is on the disk when it
// returns: the directory needs no flush of its own.
void HostSyncDirectoryOf(const char*) {}

int HostLastError() {
    DWORD e = GetLastError();
    return static_cast<int>(e != 0 ? e : LastError);
}
