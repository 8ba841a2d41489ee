// Directories held open on Windows, and the calls on the names in them.
// Windows takes names by path: a directory's descriptor keeps its full
// path beside a handle held open on it that does not share its deletion,
// so no one renames or removes the directory while a pass works in it,
// and its path stays the directory that was opened.
#include "platform/files/HostDirectory.h"

#include "platform/HostErrors-win32.h"
#include "platform/files/HandleTable-win32.h"
#include "platform/files/WidePath-win32.h"

#include <cstring>
#include <cwchar>

namespace {

wchar_t Joined[HostPathMax + 1];
wchar_t Other[HostPathMax + 1];
wchar_t Plain[WidePathMax + 2];

bool Relative(const wchar_t* path) {
    if (path[0] == L'\\' || path[0] == L'/') return false;
    return !(path[0] != L'\0' && path[1] == L':');
}

// name in dir as a path for the host, into out, in its long form; 0 or the
// error. A name that is a full path of its own stands as it is. The
// pattern characters name no file: such a name is not found.
int JoinAt(const HostDirectory& dir, std::string_view name, wchar_t* out) {
    wchar_t wide[WidePathMax + 1];
    if (!WidePath(name, wide)) return name.size() > WidePathMax ? ENAMETOOLONG : ENOENT;
    if (HasPattern(wide)) return ENOENT;
    size_t n = std::wcslen(wide);
    const wchar_t* base = dir.Open ? DirectoryPathOf(dir.Descriptor) : nullptr;
    size_t used = 0;
    if (base != nullptr && Relative(wide)) {
        // The directory's path is kept in the long form: the name is
        // joined to its plain form, so that "." and ".." in the name fold.
        bool share = std::wcsncmp(base, L"\\\\?\\UNC\\", 8) == 0;
        if (share) {
            base += 7;
            Plain[used++] = L'\\';
        } else if (std::wcsncmp(base, L"\\\\?\\", 4) == 0) {
            base += 4;
        }
        size_t length = std::wcslen(base);
        if (used + length > WidePathMax) return ENAMETOOLONG;
        std::wmemcpy(Plain + used, base, length);
        used += length;
        if (used > 0 && Plain[used - 1] != L'\\' && Plain[used - 1] != L'/') Plain[used++] = L'\\';
    }
    if (used + n > WidePathMax) return ENAMETOOLONG;
    std::wmemcpy(Plain + used, wide, n + 1);
    if (n == 0 && used == 0) {
        Plain[0] = L'.';
        Plain[1] = L'\0';
    }
    return FullHostPath(Plain, out) ? 0 : ENAMETOOLONG;
}

// Only symbolic links and junctions lead elsewhere: a file the system
// keeps another way (deduplicated, a cloud placeholder) has a reparse
// point of another tag and is a file like any other.
bool LinkTag(DWORD tag) { return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT; }

FileKind KindOf(HANDLE h, DWORD attributes, DWORD type) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        // A tag that cannot be read is taken as a link: never followed.
        if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) || LinkTag(tag.ReparseTag))
            return FileKind::Link;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Directory;
    if (type != FILE_TYPE_DISK || (attributes & FILE_ATTRIBUTE_DEVICE)) return FileKind::Other;
    return FileKind::Regular;
}

HostError IdentityOfHandle(HANDLE h, FileIdentity& identity) {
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
    identity.Kind = KindOf(h, info.dwFileAttributes, GetFileType(h));
    return 0;
}

// Another program's open that shares too little (a search indexer, a
// scanner, a backup) lasts a moment: a few short waits before its refusal
// stands.
constexpr DWORD RetryWaitsMs[] = {10, 30, 60, 100};

bool Passing(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

HANDLE OpenRetried(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    for (DWORD wait : RetryWaitsMs) {
        HANDLE h = CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
        if (h != INVALID_HANDLE_VALUE || !Passing(GetLastError())) return h;
        Sleep(wait);
    }
    return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD RenameFlags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
// FileRenameInfoEx (Windows 10 1709), which mingw-w64's headers hide
// behind a version test that never holds.
constexpr auto RenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

}  // namespace

HostError OpenDirectoryAt(const HostDirectory& from, std::string_view path, HostDirectory& dir) {
    CloseDirectory(dir);
    if (path.empty()) path = ".";
    int error = JoinAt(from, path, Joined);
    if (error != 0) return error;
    HANDLE h = CreateFileW(Joined, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        // A folder that is not there is no folder, in Windows's words for it.
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return ErrorOfWindowsAs(e, ENOTDIR, ERROR_PATH_NOT_FOUND);
        return e == ERROR_DIRECTORY ? ENOTDIR : ErrorOfWindows(e);
    }
    FileIdentity identity;
    error = IdentityOfHandle(h, identity);
    if (error == 0 && identity.Kind != FileKind::Directory) error = ErrorOfWindowsAs(ERROR_DIRECTORY, ENOTDIR, 0);
    int descriptor = error == 0 ? AdoptHandle(h, Joined) : -1;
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

HostError OpenDirectory(std::string_view path, HostDirectory& dir) { return OpenDirectoryAt(HostDirectory{}, path, dir); }

void CloseDirectory(HostDirectory& dir) {
    if (dir.Open) CloseDescriptor(dir.Descriptor);
    dir.Descriptor = 0;
    dir.Open = false;
}

bool IsOpen(const HostDirectory& dir) { return dir.Open; }

HostError LookAt(const HostDirectory& dir, const char* name, FileIdentity& identity) {
    int error = JoinAt(dir, name, Joined);
    if (error != 0) return error;
    // Opened for its attributes alone, so no one's sharing stops the look.
    HANDLE h = CreateFileW(Joined, FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastHostError();
    error = IdentityOfHandle(h, identity);
    CloseHandle(h);
    return error;
}

// A file being converted or replaced is shared for reading and for the
// rename that replaces it, never for writing: another program's open for
// writing refuses the open, with Windows's reason, and no one writes it
// while the pass reads. Opened for writing it is opened for its deletion
// too, the replacement's own test: a holder that shares no deletion would
// refuse the replacement at the end, so it refuses the file now, before
// anything is converted.
HostError OpenFileAt(const HostDirectory& dir, const char* name, bool write, bool follow, int& descriptor,
               FileIdentity& identity) {
    // The entry the caller looked at, which the file opened must be.
    const bool looked = identity.Kind == FileKind::Regular && !follow;
    const FileIdentity seen = identity;
    int error = JoinAt(dir, name, Joined);
    if (error != 0) return error;
    DWORD access = GENERIC_READ | READ_CONTROL | (write ? GENERIC_WRITE | DELETE : 0);
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // Opened for reading alone it is only looked at (which file a name
    // is), and shares everything, so the run's own refusal names it.
    DWORD share = write ? FILE_SHARE_READ | FILE_SHARE_DELETE : ShareAll;
    HANDLE h = OpenRetried(Joined, access, share, OPEN_EXISTING, flags);
    if (h == INVALID_HANDLE_VALUE && write && Passing(GetLastError())) {
        // The file is open here already, under another name (the input of
        // a copy onto itself, two names of one file): that open serves for
        // both, so this process never refuses itself.
        HANDLE look = CreateFileW(Joined, FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        FileKey key;
        int own = -1;
        if (look != INVALID_HANDLE_VALUE) {
            if (FileKeyOf(look, key)) own = DescriptorOpenOn(key);
            CloseHandle(look);
        }
        HANDLE process = GetCurrentProcess();
        if (own < 0 || !DuplicateHandle(process, HostHandleAt(own), process, &h, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            h = INVALID_HANDLE_VALUE;
            SetLastError(ERROR_SHARING_VIOLATION);
        } else if (DWORD attributes = GetFileAttributesW(Joined);
                   attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            CloseHandle(h);
            return EACCES;
        }
    }
    if (h == INVALID_HANDLE_VALUE && write && GetLastError() == ERROR_ACCESS_DENIED) {
        // A directory cannot open for writing: its own reason.
        DWORD attributes = GetFileAttributesW(Joined);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return EISDIR;
        SetLastError(ERROR_ACCESS_DENIED);
    }
    if (h == INVALID_HANDLE_VALUE) return LastHostError();
    error = IdentityOfHandle(h, identity);
    DWORD attributes = error == 0 && !follow ? GetFileAttributesW(Joined) : INVALID_FILE_ATTRIBUTES;
    if (identity.Kind == FileKind::Regular && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // A file kept behind a reparse point of its own (no link) is read
        // through the system's filter for it, as any program reads it.
        CloseHandle(h);
        h = OpenRetried(Joined, access, share, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
        if (h == INVALID_HANDLE_VALUE) return LastHostError();
        error = IdentityOfHandle(h, identity);
    }
    if (error == 0 && identity.Kind != FileKind::Regular) {
        error = identity.Kind == FileKind::Directory ? EISDIR : identity.Kind == FileKind::Link ? ELOOP : NotRegularFile;
    }
    if (error == 0 && looked && !SameFile(seen, identity)) error = EntryChanged;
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
HostError CreateFileAt(const HostDirectory& dir, const char* name, uint32_t, int& descriptor) {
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
HostError ReadLinkAt(const HostDirectory&, const char*, char*, int, int&) { return EINVAL; }

// No swap of two names in one step: the pass looks, then renames.
HostError ExchangeAt(const HostDirectory&, const char*, const char*) { return EINVAL; }

bool ExchangeRefused(HostError error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

bool HeldByAnother(HostError error) {
    DWORD windows = WindowsOfError(error);
    return windows == ERROR_SHARING_VIOLATION || windows == ERROR_LOCK_VIOLATION;
}

namespace {

// The new text under the replaced file's name by the POSIX rename, which
// replaces a file others hold open (sharing its deletion) at once; false
// where the system or the volume has no such rename, with its error.
bool PosixRename(const wchar_t* from, const wchar_t* to) {
    HANDLE h = CreateFileW(from, DELETE | SYNCHRONIZE, ShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    size_t units = std::wcslen(to);
    alignas(FILE_RENAME_INFO) static BYTE record[sizeof(FILE_RENAME_INFO) + (HostPathMax + 1) * sizeof(wchar_t)];
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(record);
    std::memset(record, 0, sizeof record);
    rename->Flags = RenameFlags;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(units * sizeof(wchar_t));
    std::wmemcpy(rename->FileName, to, units + 1);
    BOOL done = SetFileInformationByHandle(h, RenameInfoEx, rename, sizeof record);
    DWORD error = done ? 0 : GetLastError();
    CloseHandle(h);
    SetLastError(error);
    return done != 0;
}

// One attempt at the replacement: ReplaceFileW first, which keeps the
// replaced file's streams (Zone.Identifier among them), access list,
// owner, attributes and creation time on the new text, and replaces a
// file held open by a program that shares its deletion; then the POSIX
// rename; then the plain one. 0 or the Windows error.
DWORD ReplaceOnce(const wchar_t* from, const wchar_t* to) {
    if (ReplaceFileW(to, from, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                     nullptr))
        return 0;
    DWORD error = GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The old file is gone and the new text still has its scratch
        // name: it takes the free name at once.
        if (GetFileAttributesW(to) == INVALID_FILE_ATTRIBUTES && MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH)) return 0;
        return GetLastError();
    }
    if (PosixRename(from, to)) return 0;
    if (MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH | MOVEFILE_REPLACE_EXISTING)) return 0;
    DWORD plain = GetLastError();
    // The first refusal tells why, unless it was only that the name was free.
    return error == ERROR_FILE_NOT_FOUND ? plain : error;
}

// MOVEFILE_WRITE_THROUGH: the rename is on the disk when it returns.
int Move(const HostDirectory& dir, const char* from, const char* to, bool replace) {
    int error = JoinAt(dir, from, Joined);
    if (error == 0) error = JoinAt(dir, to, Other);
    if (error != 0) return error;
    if (!replace) return MoveFileExW(Joined, Other, MOVEFILE_WRITE_THROUGH) ? 0 : LastHostError();
    DWORD why = ReplaceOnce(Joined, Other);
    for (DWORD wait : RetryWaitsMs) {
        if (why == 0 || (!Passing(why) && why != ERROR_ACCESS_DENIED && why != ERROR_UNABLE_TO_REMOVE_REPLACED)) break;
        Sleep(wait);
        why = ReplaceOnce(Joined, Other);
    }
    // A holder that shares no deletion keeps its file as it is.
    if (why == ERROR_UNABLE_TO_REMOVE_REPLACED) why = ERROR_SHARING_VIOLATION;
    return why == 0 ? 0 : ErrorOfWindows(why);
}

}  // namespace

HostError RenameAt(const HostDirectory& dir, const char* from, const char* to) { return Move(dir, from, to, true); }

HostError RenameNoReplaceAt(const HostDirectory& dir, const char* from, const char* to) { return Move(dir, from, to, false); }

HostError RemoveAt(const HostDirectory& dir, const char* name) {
    int error = JoinAt(dir, name, Joined);
    if (error != 0) return error;
    return DeleteFileW(Joined) ? 0 : LastHostError();
}

// The renames were written through: the directory has nothing left to flush.
HostError SyncDirectory(const HostDirectory& dir) { return dir.Open ? 0 : EBADF; }

// The read-only attribute is what refuses a Windows file's open for
// writing in place of permission bits.
HostError WritableCheck(int descriptor) {
    HANDLE h = HostHandleAt(descriptor);
    if (h == INVALID_HANDLE_VALUE) return EBADF;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return LastHostError();
    return (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? EACCES : 0;
}

HostError IdentityOf(int descriptor, FileIdentity& identity) {
    HANDLE h = HostHandleAt(descriptor);
    if (h == INVALID_HANDLE_VALUE) return EBADF;
    return IdentityOfHandle(h, identity);
}
