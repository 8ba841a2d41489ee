// Directories held open on Windows, and the calls on the names in them.
// Windows takes names by path: a directory's descriptor keeps its full
// path beside a handle held open on it that does not share its deletion,
// so no one renames or removes the directory while a pass works in it,
// and its path stays the directory that was opened.
#include "platform/files/HostDirectory.h"

#include "platform/files/HandleTable-win32.h"
#include "platform/files/HostErrors-win32.h"
#include "platform/files/WidePath-win32.h"

#include <cwchar>

namespace {

wchar_t Joined[WidePathMax + 1];
wchar_t Other[WidePathMax + 1];
wchar_t Full[WidePathMax + 1];

bool Relative(const wchar_t* path) {
    if (path[0] == L'\\' || path[0] == L'/') return false;
    return !(path[0] != L'\0' && path[1] == L':');
}

// name in dir as a path for the host, into out; 0 or the error. A name
// that is a full path of its own stands as it is.
int JoinAt(const HostDirectory& dir, std::string_view name, wchar_t* out) {
    wchar_t wide[WidePathMax + 1];
    if (!WidePath(name, wide)) return name.size() > WidePathMax ? ENAMETOOLONG : ENOENT;
    size_t n = std::wcslen(wide);
    const wchar_t* base = dir.Open ? DirectoryPathOf(dir.Descriptor) : nullptr;
    size_t used = 0;
    if (base != nullptr && Relative(wide)) {
        used = std::wcslen(base);
        std::wmemcpy(out, base, used);
        if (used > 0 && out[used - 1] != L'\\' && out[used - 1] != L'/') out[used++] = L'\\';
    }
    if (used + n > WidePathMax) return ENAMETOOLONG;
    std::wmemcpy(out + used, wide, n + 1);
    return 0;
}

FileKind KindOf(DWORD attributes, DWORD type) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Directory;
    if (type != FILE_TYPE_DISK || (attributes & FILE_ATTRIBUTE_DEVICE)) return FileKind::Other;
    return FileKind::Regular;
}

int Take(HANDLE h, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandle(h, &info) || !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        return LastHostError();
    identity.Device = info.dwVolumeSerialNumber;
    identity.Inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.Size = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // Windows counts in 100 ns ticks.
    identity.ModifiedNs = basic.LastWriteTime.QuadPart * 100;
    identity.ChangedNs = basic.ChangeTime.QuadPart * 100;
    identity.Mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    identity.Owner = 0;
    identity.Group = 0;
    identity.Kind = KindOf(info.dwFileAttributes, GetFileType(h));
    return 0;
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

int OpenDirectoryAt(const HostDirectory& from, std::string_view path, HostDirectory& dir) {
    CloseDirectory(dir);
    if (path.empty()) path = ".";
    int error = JoinAt(from, path, Joined);
    if (error != 0) return error;
    DWORD n = GetFullPathNameW(Joined, WidePathMax, Full, nullptr);
    if (n == 0) return LastHostError();
    if (n >= WidePathMax) return ENAMETOOLONG;
    HANDLE h = CreateFileW(Full, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_DIRECTORY ? ENOTDIR : ErrorOfWindows(e);
    }
    FileIdentity identity;
    error = Take(h, identity);
    if (error == 0 && identity.Kind != FileKind::Directory) error = ENOTDIR;
    int descriptor = error == 0 ? AdoptHandle(h, Full) : -1;
    if (error == 0 && descriptor < 0) error = EMFILE;
    if (error != 0) {
        CloseHandle(h);
        return error;
    }
    dir.Descriptor = descriptor;
    dir.Open = true;
    dir.Identity = identity;
    return 0;
}

int OpenDirectory(std::string_view path, HostDirectory& dir) { return OpenDirectoryAt(HostDirectory{}, path, dir); }

void CloseDirectory(HostDirectory& dir) {
    if (dir.Open) CloseDescriptor(dir.Descriptor);
    dir.Descriptor = 0;
    dir.Open = false;
}

bool IsOpen(const HostDirectory& dir) { return dir.Open; }

int LookAt(const HostDirectory& dir, const char* name, FileIdentity& identity) {
    int error = JoinAt(dir, name, Joined);
    if (error != 0) return error;
    // Opened for its attributes alone, so no one's sharing stops the look.
    HANDLE h = CreateFileW(Joined, FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastHostError();
    error = Take(h, identity);
    CloseHandle(h);
    return error;
}

// A file being converted or replaced is shared for reading and for the
// rename that replaces it, never for writing: another program's open for
// writing refuses the open, with Windows's reason, and no one writes it
// while the pass reads.
int OpenFileAt(const HostDirectory& dir, const char* name, bool write, bool follow, int& descriptor,
               FileIdentity& identity) {
    int error = JoinAt(dir, name, Joined);
    if (error != 0) return error;
    DWORD access = GENERIC_READ | READ_CONTROL | (write ? GENERIC_WRITE : 0);
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h = CreateFileW(Joined, access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE && write && GetLastError() == ERROR_ACCESS_DENIED) {
        // A directory cannot open for writing: its own reason.
        DWORD attributes = GetFileAttributesW(Joined);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return EISDIR;
        SetLastError(ERROR_ACCESS_DENIED);
    }
    if (h == INVALID_HANDLE_VALUE) return LastHostError();
    error = Take(h, identity);
    if (error == 0 && identity.Kind != FileKind::Regular) {
        error = identity.Kind == FileKind::Directory ? EISDIR : identity.Kind == FileKind::Link ? ELOOP : NotRegularFile;
    }
    int made = error == 0 ? AdoptHandle(h) : -1;
    if (error == 0 && made < 0) error = EMFILE;
    if (error != 0) {
        CloseHandle(h);
        return error;
    }
    descriptor = made;
    return 0;
}

// Windows has no permission bits: a new file takes its directory's
// inherited access list, as every file made there does.
int CreateFileAt(const HostDirectory& dir, const char* name, uint32_t, int& descriptor) {
    int error = JoinAt(dir, name, Joined);
    if (error != 0) return error;
    HANDLE h = CreateFileW(Joined, GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastHostError();
    int made = AdoptHandle(h);
    if (made < 0) {
        CloseHandle(h);
        DeleteFileW(Joined);
        return EMFILE;
    }
    descriptor = made;
    return 0;
}

// Links are not followed on Windows (ResolveOutputName refuses them).
int ReadLinkAt(const HostDirectory&, const char*, char*, int, int&) { return EINVAL; }

// No swap of two names in one step: the pass looks, then renames.
int ExchangeAt(const HostDirectory&, const char*, const char*) { return EINVAL; }

bool ExchangeRefused(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

namespace {

// MOVEFILE_WRITE_THROUGH: the rename is on the disk when it returns.
int Move(const HostDirectory& dir, const char* from, const char* to, bool replace) {
    int error = JoinAt(dir, from, Joined);
    if (error == 0) error = JoinAt(dir, to, Other);
    if (error != 0) return error;
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return MoveFileExW(Joined, Other, flags) ? 0 : LastHostError();
}

}  // namespace

int RenameAt(const HostDirectory& dir, const char* from, const char* to) { return Move(dir, from, to, true); }

int RenameNoReplaceAt(const HostDirectory& dir, const char* from, const char* to) { return Move(dir, from, to, false); }

int RemoveAt(const HostDirectory& dir, const char* name) {
    int error = JoinAt(dir, name, Joined);
    if (error != 0) return error;
    return DeleteFileW(Joined) ? 0 : LastHostError();
}

// The renames were written through: the directory has nothing left to flush.
int SyncDirectory(const HostDirectory& dir) { return dir.Open ? 0 : EBADF; }

// The read-only attribute is what refuses a Windows file's open for
// writing in place of permission bits.
int WritableCheck(int descriptor) {
    HANDLE h = HostHandleAt(descriptor);
    if (h == INVALID_HANDLE_VALUE) return EBADF;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return LastHostError();
    return (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? EACCES : 0;
}

int IdentityOf(int descriptor, FileIdentity& identity) {
    HANDLE h = HostHandleAt(descriptor);
    if (h == INVALID_HANDLE_VALUE) return EBADF;
    return Take(h, identity);
}
