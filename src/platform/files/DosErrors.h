// The DOS error codes of the runtime error report and its status, made
// from a host error there alone.
#pragma once

#include "platform/HostReason.h"

constexpr int DosInvalidFunction = 1;
constexpr int DosFileNotFound = 2;
constexpr int DosPathNotFound = 3;
constexpr int DosTooManyOpenFiles = 4;
constexpr int DosAccessDenied = 5;
constexpr int DosInvalidHandle = 6;
constexpr int DosNotEnoughMemory = 8;
constexpr int DosNotSameDevice = 17;
constexpr int DosNoMoreFiles = 18;
constexpr int DosDeviceNotReady = 21;
constexpr int DosReadFault = 30;
constexpr int DosGeneralFailure = 31;
constexpr int DosSharingViolation = 32;
constexpr int DosLockViolation = 33;
constexpr int DosDiskFull = 39;
constexpr int DosFileExists = 80;

// The host's error (an errno value; on Windows one it stands for) as its
// DOS code.
int DosErrorFromErrno(HostError error);
// Any host error as its DOS code, 0 for none: the program's own refusals
// are access denied, as the host's would be.
inline int DosCodeOf(HostError error) {
    if (error == 0) return 0;
    return IsOwnRefusal(error) ? DosAccessDenied : DosErrorFromErrno(error);
}
