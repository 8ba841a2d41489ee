#include "platform/files/DosErrors.h"

#include "platform/HostErrors-win32.h"

namespace {

struct DosMapping {
    DWORD Windows;
    int Dos;
};

// Windows keeps the DOS codes below 89 as its own; the later ones that a
// file operation meets are mapped to the DOS code that means the same.
constexpr DosMapping DosTable[] = {
    {ERROR_ALREADY_EXISTS, DosFileExists},
    {ERROR_FILENAME_EXCED_RANGE, DosPathNotFound},
    {ERROR_INVALID_NAME, DosPathNotFound},
    {ERROR_BAD_PATHNAME, DosPathNotFound},
    {ERROR_DIRECTORY, DosPathNotFound},
    {ERROR_BAD_NETPATH, DosPathNotFound},
    {ERROR_CANT_RESOLVE_FILENAME, DosPathNotFound},
    {ERROR_DISK_FULL, DosDiskFull},
    {ERROR_NOT_ENOUGH_QUOTA, DosDiskFull},
    {ERROR_FILE_TOO_LARGE, DosDiskFull},
    {ERROR_NEGATIVE_SEEK, DosInvalidFunction},
    {ERROR_INVALID_PARAMETER, DosInvalidFunction},
    {ERROR_NOT_SUPPORTED, DosInvalidFunction},
    {ERROR_CALL_NOT_IMPLEMENTED, DosInvalidFunction},
    {ERROR_NOACCESS, DosAccessDenied},
    {ERROR_DIR_NOT_EMPTY, DosAccessDenied},
    {ERROR_UNABLE_TO_REMOVE_REPLACED, DosAccessDenied},
    {ERROR_UNABLE_TO_MOVE_REPLACEMENT, DosAccessDenied},
};

}  // namespace

// An errno of the programs' own (EISDIR for a directory met, say) is
// mapped as on Linux; a Windows error by its own DOS code.
int DosErrorFromErrno(HostError error) {
    switch (error) {
    case EISDIR: return DosAccessDenied;
    case ENOTDIR: return DosPathNotFound;
    case ENAMETOOLONG: return DosPathNotFound;
    case ELOOP: return DosPathNotFound;
    case ENOENT: return DosFileNotFound;
    case EACCES: return DosAccessDenied;
    case EEXIST: return DosFileExists;
    case ENOSPC: return DosDiskFull;
    case EMFILE: return DosTooManyOpenFiles;
    case EBADF: return DosInvalidHandle;
    case ENOMEM: return DosNotEnoughMemory;
    case EXDEV: return DosNotSameDevice;
    case EINVAL: return DosInvalidFunction;
    case EFBIG: return DosDiskFull;
    case EROFS: return DosAccessDenied;
    default: break;
    }
    DWORD windows = WindowsOfError(error);
    for (const DosMapping& m : DosTable)
        if (m.Windows == windows) return m.Dos;
    if (windows > 0 && windows <= 88) return static_cast<int>(windows);
    return DosGeneralFailure;
}
