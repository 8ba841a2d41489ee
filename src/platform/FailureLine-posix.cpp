/*
 * Composes each message in a stack buffer and sends it to standard error as one line. SayFailure
 * puts the stored program name in front, while SayLine sends its text alone. Both call
 * MeterTakeAway before they write.
 */
#include "platform/FailureLine.h"

#include "platform/terminal/ProgressMeter.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

char Program[32] = "caseconv";

void WriteAll(const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(STDERR_FILENO, data, length);
        // A signal that interrupts the write before any byte went out is no failure, so the same
        // bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere left to say it
        data += n;
        length -= static_cast<size_t>(n);
    }
}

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
        // The last byte is held back, so the newline fits even after a cut.
        size_t room = sizeof line - 1 - at;
        size_t n = text.size() < room ? text.size() : room;
        std::memcpy(line + at, text.data(), n);
        at += n;
    };
    // A name too long for the line is cut, so the reason always shows.
    size_t fixed = std::strlen(Program) + 4 + reason.size();
    size_t room = fixed < sizeof line - 1 ? sizeof line - 1 - fixed : 0;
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

bool FailuresOnTheScreen() {
    struct stat out, err;
    if (!isatty(STDOUT_FILENO) || !isatty(STDERR_FILENO)) return false;
    if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
    // Equal device numbers mean both streams reach the same terminal.
    return out.st_rdev == err.st_rdev;
}

std::string_view HostReason(int hostError) {
    if (hostError == 0) return "Unknown error";
    // The view points into the C library's storage, which a later strerror call may overwrite, so
    // use it before then.
    return std::strerror(hostError);
}
