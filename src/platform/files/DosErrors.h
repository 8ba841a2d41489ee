// The host's errno values as the DOS error codes that the programs report.
#pragma once

constexpr int DosFileNotFound = 2;
constexpr int DosPathNotFound = 3;
constexpr int DosTooManyOpenFiles = 4;
constexpr int DosAccessDenied = 5;
constexpr int DosInvalidHandle = 6;
constexpr int DosNotSameDevice = 17;
constexpr int DosNoMoreFiles = 18;

int DosErrorFromErrno(int error);
