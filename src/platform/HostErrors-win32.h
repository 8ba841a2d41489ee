// The host's errors inside the programs: the C library's error numbers
// where the programs act on them (ENOENT, EEXIST, ENOSPC and the others
// the file steps test), and any other Windows error as itself, marked with
// WindowsErrorMark, so its reason is still Windows's own sentence.
#pragma once

#include <windows.h>

#include <cerrno>

constexpr int WindowsErrorMark = 0x20000;

struct ErrorPair {
    DWORD Windows;
    int Errno;
};

// The first line for an errno is the Windows error its reason is taken from.
inline constexpr ErrorPair ErrorPairs[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_NOT_SUPPORTED, ENOTSUP},
    {ERROR_CALL_NOT_IMPLEMENTED, ENOSYS},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_FILE_TOO_LARGE, EFBIG},
    {ERROR_WRITE_PROTECT, EROFS},
};

// The Windows error that each errno was last taken from: its reason is
// that error's own ("path not found" stays that, not "file not found").
constexpr int ErrnoKept = 256;
inline DWORD LastWindowsOf[ErrnoKept] = {};

// error as the programs keep it; where it stands for a Windows error of
// reason, that one gives the sentence.
inline int ErrorOfWindowsAs(DWORD error, int errnoValue, DWORD reason) {
    if (errnoValue > 0 && errnoValue < ErrnoKept) LastWindowsOf[errnoValue] = reason != 0 ? reason : error;
    return errnoValue;
}

inline int ErrorOfWindows(DWORD error) {
    if (error == 0) return 0;
    for (const ErrorPair& p : ErrorPairs)
        if (p.Windows == error) return ErrorOfWindowsAs(error, p.Errno, 0);
    return WindowsErrorMark | static_cast<int>(error & 0xFFFF);
}

// The Windows error whose sentence tells why; 0 for an errno with none.
inline DWORD WindowsOfError(int error) {
    if (error & WindowsErrorMark) return static_cast<DWORD>(error & 0xFFFF);
    if (error > 0 && error < ErrnoKept && LastWindowsOf[error] != 0) return LastWindowsOf[error];
    for (const ErrorPair& p : ErrorPairs)
        if (p.Errno == error) return p.Windows;
    return 0;
}

// The last Windows call's failure, as the programs keep it.
inline int LastHostError() { return ErrorOfWindows(GetLastError()); }
