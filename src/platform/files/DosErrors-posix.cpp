/*
 * Turns a host errno into the DOS code reported for it by scanning a constant table, where several
 * errnos may share one code: ENOSPC, EDQUOT and EFBIG all give 39.
 */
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
    {EEXIST, DosFileExists},
    {EBADF, DosInvalidHandle},
    {ENOMEM, DosNotEnoughMemory},
    {EINVAL, DosInvalidFunction},
    {EXDEV, DosNotSameDevice},
    {EBUSY, DosSharingViolation},
    {ETXTBSY, DosSharingViolation},
    {ENOSPC, DosDiskFull},
    {EDQUOT, DosDiskFull},
    {EFBIG, DosDiskFull},
    {EIO, DosReadFault},
    {ENXIO, DosDeviceNotReady},
    {ENODEV, DosDeviceNotReady},
    {EAGAIN, DosLockViolation},
};

}  // namespace

// Zero has no row and would come out as 31, so DosCodeOf answers 0 and the program's own refusals
// before calling this.
int DosErrorFromErrno(HostError error) {
    for (const ErrorMapping& m : ErrorTable)
        if (m.Errno == error) return m.Dos;
    // An errno without a row, such as EPIPE, ends here as 31.
    return DosGeneralFailure;
}
