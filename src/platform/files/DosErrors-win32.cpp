#include "platform/files/DosErrors.h"

#include <windows.h>

namespace {

struct ErrorMapping {
    DWORD Host;
    int Dos;
};

// Windows keeps the DOS codes below 89 as its own; the later ones that a
// file operation meets are mapped to the DOS code that means the same.
constexpr ErrorMapping ErrorTable[] = {
    {ERROR_ALREADY_EXISTS, DosFileExists},
    {ERROR_FILENAME_EXCED_RANGE, DosPathNotFound},
    {ERROR_INVALID_NAME, DosPathNotFound},
    {ERROR_BAD_PATHNAME, DosPathNotFound},
    {ERROR_DIRECTORY, DosPathNotFound},
    {ERROR_BAD_NETPATH, DosPathNotFound},
    {ERROR_DISK_FULL, DosDiskFull},
    {ERROR_NOT_ENOUGH_QUOTA, DosDiskFull},
    {ERROR_FILE_TOO_LARGE, DosDiskFull},
    {ERROR_NEGATIVE_SEEK, DosInvalidFunction},
    {ERROR_INVALID_PARAMETER, DosInvalidFunction},
    {ERROR_NOACCESS, DosAccessDenied},
    {ERROR_CANT_RESOLVE_FILENAME, DosPathNotFound},
    {ERROR_NOT_SAME_DEVICE, DosNotSameDevice},
    {ERROR_UNABLE_TO_REMOVE_REPLACED, DosAccessDenied},
    {ERROR_UNABLE_TO_MOVE_REPLACEMENT, DosAccessDenied},
};

}  // namespace

int DosErrorFromErrno(int error) {
    for (const ErrorMapping& m : ErrorTable)
        if (m.Host == static_cast<DWORD>(error)) return m.Dos;
    if (error > 0 && error <= 88) return error;
    return DosGeneralFailure;
}
