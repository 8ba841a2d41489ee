// The DOS codes a pass's outcome carries beside the host's own error.
#pragma once

#include "platform/HostReason.h"
#include "platform/files/DosErrors.h"

// A handle call's negated DOS code, or 0 where it succeeded.
inline int DosOf(int result) { return result < 0 ? -result : 0; }
// The program's own refusals are access denied, as the host's would be.
inline int DosOfError(int error) {
    if (error == 0) return 0;
    return IsOwnRefusal(error) ? DosAccessDenied : DosErrorFromErrno(error);
}
