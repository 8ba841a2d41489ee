#include "platform/HostReason.h"

#include "platform/HostErrors-win32.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

char Reason[512];

}  // namespace

// Windows's own sentence for the error (platform/HostErrors-win32.h),
// in the user's language, without its closing full stop and line end, so
// it reads as the rest of the line; the C library's for an error number
// with no Windows error of its own.
std::string_view HostReason(HostError hostError) {
    if (!OwnRefusalReason(hostError).empty()) return OwnRefusalReason(hostError);
    wchar_t wide[256];
    DWORD windows = WindowsOfError(hostError);
    // Another program's open that shares too little: the file is theirs
    // for now, and nothing of it was touched.
    if (windows == ERROR_SHARING_VIOLATION || windows == ERROR_LOCK_VIOLATION)
        return "used by another program, left as it is";
    if (hostError != 0 && windows == 0) {
        const char* text = std::strerror(hostError);
        return std::string_view(text, std::strlen(text));
    }
    DWORD n = windows == 0 ? 0
                           : FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, windows,
                                            0, wide, 256, nullptr);
    if (n == 0) {
        int length = std::snprintf(Reason, sizeof Reason, hostError == 0 ? "Unknown error" : "Error %d", hostError);
        return std::string_view(Reason, static_cast<size_t>(length));
    }
    while (n > 0 && (wide[n - 1] == L'\r' || wide[n - 1] == L'\n' || wide[n - 1] == L' ' || wide[n - 1] == L'.')) --n;
    int length = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), Reason, sizeof Reason, nullptr, nullptr);
    return std::string_view(Reason, static_cast<size_t>(length > 0 ? length : 0));
}
