// Named files on Windows. The identity of a file is its volume and file
// ID; "unwritten since" is its size, last-write and change times, read
// from the name just before the replacement.
#include "platform/files/NamedFile.h"

#include "platform/files/DosErrors.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/files/HandleTable-win32.h"
#include "platform/files/HostFiles.h"
#include "platform/files/PathServices.h"
#include "platform/files/WidePath-win32.h"

namespace {

bool Usable(const PathString& name) { return !NamesNoFile(name); }

wchar_t Wide[WidePathMax + 1];
wchar_t WideTarget[WidePathMax + 1];

struct Identity {
    uint64_t Volume;
    uint64_t FileId;
    int64_t Size;
    int64_t Written;
    int64_t Changed;
    DWORD Attributes;
};

bool IdentityOf(HANDLE h, Identity& id) {
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandle(h, &info) || !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        return false;
    id.Volume = info.dwVolumeSerialNumber;
    id.FileId = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.Size = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    id.Written = basic.LastWriteTime.QuadPart;
    id.Changed = basic.ChangeTime.QuadPart;
    id.Attributes = info.dwFileAttributes;
    return true;
}

bool RegularFile(HANDLE h, const Identity& id) {
    constexpr DWORD NotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    return GetFileType(h) == FILE_TYPE_DISK && (id.Attributes & NotAFile) == 0;
}

// Windows's 100 ns ticks as the nanoseconds the record keeps.
int64_t Ns(int64_t ticks) { return ticks * 100; }

}  // namespace

void AssignName(NamedFile& f, std::string_view name) {
    Assign(f.Name, name);
    f.Descriptor = -1;
    f.Open = false;
}

int OpenNamed(NamedFile& f, int mode) {
    if (!Usable(f.Name)) return f.Name.Overflow ? DosPathNotFound : DosFileNotFound;
    if (!WidePath(View(f.Name), Wide)) return DosPathNotFound;
    // Shared for reading and for the replacement's rename; another
    // program's open for writing refuses the open, with its reason. An
    // output is opened for reading too, since the same file may be open
    // as the input: a read-only one cannot be replaced.
    DWORD access = GENERIC_READ;
    DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS | (mode == 0 ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h = CreateFileW(Wide, access | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return DosErrorFromErrno(static_cast<int>(GetLastError()));
    Identity id;
    if (!IdentityOf(h, id) || !RegularFile(h, id)) {
        // Directories, links and devices are not files to convert or replace.
        CloseHandle(h);
        SetLastError(ERROR_ACCESS_DENIED);
        return DosAccessDenied;
    }
    if (mode != 0 && (id.Attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        CloseHandle(h);
        SetLastError(ERROR_ACCESS_DENIED);
        return DosAccessDenied;
    }
    int handle = AdoptHostHandle(h);
    if (handle == 0) {
        CloseHandle(h);
        return DosTooManyOpenFiles;
    }
    f.Descriptor = handle;
    f.Open = true;
    f.Device = id.Volume;
    f.Inode = id.FileId;
    f.Size = id.Size;
    f.ModifiedNs = Ns(id.Written);
    f.ChangedNs = Ns(id.Changed);
    f.Mode = (id.Attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    f.Owner = 0;
    f.Group = 0;
    return 0;
}

void CloseNamed(NamedFile& f) {
    if (!f.Open) return;
    HostClose(f.Descriptor);
    f.Descriptor = -1;
    f.Open = false;
}

int NamedChanged(const NamedFile& f) {
    if (!Usable(f.Name) || !WidePath(View(f.Name), Wide)) return 1;
    // Opened for nothing but its attributes, so no one's sharing stops it.
    HANDLE h = CreateFileW(Wide, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? 1 : -1;
    }
    Identity id;
    bool read = IdentityOf(h, id);
    DWORD e = GetLastError();
    CloseHandle(h);
    if (!read) {
        SetLastError(e);
        return -1;
    }
    bool same = id.Volume == f.Device && id.FileId == f.Inode && id.Size == f.Size && Ns(id.Written) == f.ModifiedNs &&
                Ns(id.Changed) == f.ChangedNs;
    return same ? 0 : 1;
}

bool NameTaken(NamedFile& f) { return !Usable(f.Name) || HostNameTaken(f.Name.Text); }

void SyncNamedDirectory(NamedFile& f) {
    if (Usable(f.Name)) HostSyncDirectoryOf(f.Name.Text);
}

namespace {

// MOVEFILE_WRITE_THROUGH: the rename is on the disk when it returns.
int RenameTo(NamedFile& f, std::string_view newName, bool replace) {
    static PathString Target;
    Assign(Target, newName);
    if (!Usable(f.Name) || !Usable(Target)) return DosPathNotFound;
    if (!WidePath(View(f.Name), Wide) || !WidePath(View(Target), WideTarget)) return DosPathNotFound;
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(Wide, WideTarget, flags)) return DosErrorFromErrno(static_cast<int>(GetLastError()));
    Assign(f.Name, Target);
    return 0;
}

}  // namespace

int RenameNamed(NamedFile& f, std::string_view newName) { return RenameTo(f, newName, true); }

int RenameNamedNoReplace(NamedFile& f, std::string_view newName) { return RenameTo(f, newName, false); }

bool CopyNamedAttributes(NamedFile& f, int handle) {
    return f.Open && handle >= 1 && CopyExtendedAttributes(f.Descriptor, handle) == 0;
}
