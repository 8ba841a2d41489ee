#include "platform/FailureLine.h"

#include "platform/files/HostErrors-win32.h"
#include "platform/terminal/ProgressMeter.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

char Program[32] = "caseconv";

// A console takes the line as UTF-16; a file or a pipe gets its bytes.
void WriteAll(const char* data, size_t length) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == INVALID_HANDLE_VALUE || error == nullptr) return;
    DWORD mode = 0;
    if (GetConsoleMode(error, &mode)) {
        wchar_t wide[4200];
        int n = MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(length), wide, 4200);
        DWORD written = 0;
        if (n > 0) WriteConsoleW(error, wide, static_cast<DWORD>(n), &written, nullptr);
        return;
    }
    while (length > 0) {
        DWORD n = 0;
        if (!WriteFile(error, data, static_cast<DWORD>(length), &n, nullptr) || n == 0) return;  // nowhere left to say it
        data += n;
        length -= n;
    }
}

char Reason[512];

}  // namespace

void FailureLineStart(std::string_view program) {
    size_t n = program.size() < sizeof Program - 1 ? program.size() : sizeof Program - 1;
    std::memcpy(Program, program.data(), n);
    Program[n] = '\0';
}

void SayFailure(std::string_view name, std::string_view reason) {
    MeterTakeAway();
    // One write, so lines of programs running side by side never interleave.
    char line[4096];
    size_t at = 0;
    auto put = [&](std::string_view text) {
        size_t room = sizeof line - 2 - at;
        size_t n = text.size() < room ? text.size() : room;
        std::memcpy(line + at, text.data(), n);
        at += n;
    };
    // A name too long for the line is cut, so the reason always shows.
    size_t fixed = std::strlen(Program) + 4 + reason.size();
    size_t room = fixed < sizeof line - 2 ? sizeof line - 2 - fixed : 0;
    put(Program);
    put(": ");
    put(name.substr(0, room));
    put(": ");
    put(reason);
    line[at++] = '\n';
    WriteAll(line, at);
}

void SayLine(std::string_view text) {
    MeterTakeAway();
    char line[4096];
    size_t n = text.size() < sizeof line - 1 ? text.size() : sizeof line - 1;
    std::memcpy(line, text.data(), n);
    line[n++] = '\n';
    WriteAll(line, n);
}

// A process has one console: both handles on it is the same screen.
bool FailuresOnTheScreen() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) && GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
}

// Windows's own sentence for the error (platform/files/HostErrors-win32.h),
// in the user's language, without its closing full stop and line end, so
// it reads as the rest of the line; the C library's for an error number
// with no Windows error of its own.
std::string_view HostReason(int hostError) {
    wchar_t wide[256];
    DWORD windows = WindowsOfError(hostError);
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
