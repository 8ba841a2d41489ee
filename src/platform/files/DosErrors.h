// The host's errno values as the DOS error codes that the programs report.
#pragma once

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

int DosErrorFromErrno(int error);
