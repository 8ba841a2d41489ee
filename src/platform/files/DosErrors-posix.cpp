#include "platform/files/DosErrors.h"

#include <cerrno>

namespace {

struct ErrorMapping {
    int Errno;
    int Dos;
};

// The one table from the host's errors to the codes the programs report.
constexpr ErrorMapping ErrorTable[] = {
    {ENOENT, DosFileNotFound},
    {ENOTDIR, DosPathNotFound},
    {ENAMETOOLONG, DosPathNotFound},
    {ELOOP, DosPathNotFound},
    {EMFILE, DosTooManyOpenFiles},
    {ENFILE, DosTooManyOpenFiles},
    {EACCES, DosAccessDenied},
    {EPERM, DosAccessDenied},
    {EROFS, DosAccessDenied},
    {EISDIR, DosAccessDenied},
    {EEXIST, 80},   // file exists
    {EBADF, DosInvalidHandle},
    {ENOMEM, 8},    // insufficient memory
    {EINVAL, 1},    // invalid function
    {EXDEV, DosNotSameDevice},
    {EBUSY, 32},    // sharing violation
    {ETXTBSY, 32},
    {ENOSPC, 39},   // disk full
    {EDQUOT, 39},
    {EFBIG, 39},
    {EIO, 30},      // read fault
    {ENXIO, 21},    // drive not ready
    {ENODEV, 21},
    {EAGAIN, 33},   // lock violation
};

}  // namespace

int DosErrorFromErrno(int error) {
    for (const ErrorMapping& m : ErrorTable)
        if (m.Errno == error) return m.Dos;
    return 31;  // general failure
}
