#include "platform/FailureLine.h"

#include "platform/QuotedName.h"
#include "platform/ShortString.h"
#include "platform/files/HostErrors-win32.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

char Program[32] = "caseconv";
void (*ClearsFirst)() = nullptr;

// A name is cut to the longest path the host takes before it is quoted,
// so the line holds any name whole, with its reason.
constexpr size_t NameRoom = PathMax + 1;
constexpr size_t ReasonRoom = QuotedNameMax(NameRoom) + 256;  // one that names a path too
char Line[sizeof Program + QuotedNameMax(NameRoom) + ReasonRoom + 8];
wchar_t Wide[sizeof Line];

// A console takes the line as UTF-16; a file or a pipe gets its bytes.
void WriteAll(const char* data, size_t length) {
    if (ClearsFirst != nullptr) ClearsFirst();
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == INVALID_HANDLE_VALUE || error == nullptr) return;
    DWORD mode = 0;
    if (GetConsoleMode(error, &mode)) {
        int n = MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(length), Wide, static_cast<int>(sizeof Line));
        DWORD written = 0;
        if (n > 0) WriteConsoleW(error, Wide, static_cast<DWORD>(n), &written, nullptr);
        return;
    }
    while (length > 0) {
        DWORD n = 0;
        if (!WriteFile(error, data, static_cast<DWORD>(length), &n, nullptr) || n == 0) return;  // nowhere left to say it
        data += n;
        length -= n;
    }
}

void Say(std::string_view subject, bool quoted, std::string_view reason) {
    // One write, so lines of programs running side by side never interleave.
    size_t at = 0;
    auto put = [&](std::string_view text) {
        std::memcpy(Line + at, text.data(), text.size());
        at += text.size();
    };
    put(Program);
    put(": ");
    subject = subject.substr(0, NameRoom);
    if (quoted) at += QuoteName(subject, Line + at);
    else put(subject);
    put(": ");
    put(reason.substr(0, ReasonRoom));
    Line[at++] = '\n';
    WriteAll(Line, at);
}

char Reason[512];

}  // namespace

void FailureLineStart(std::string_view program) {
    size_t n = program.size() < sizeof Program - 1 ? program.size() : sizeof Program - 1;
    std::memcpy(Program, program.data(), n);
    Program[n] = '\0';
}

void FailureLineClearsFirst(void (*takeAway)()) { ClearsFirst = takeAway; }

void SayFailure(std::string_view name, std::string_view reason) { Say(name, true, reason); }

void SayFailureInWords(std::string_view words, std::string_view reason) { Say(words, false, reason); }

void SayLine(std::string_view text) {
    size_t n = text.size() < sizeof Line - 1 ? text.size() : sizeof Line - 1;
    std::memcpy(Line, text.data(), n);
    Line[n++] = '\n';
    WriteAll(Line, n);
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
