#include "platform/StandardError.h"

#include <windows.h>

namespace {

// A failure line at its longest (a path quoted twice, in name and reason),
// as UTF-16: never more characters than its bytes.
wchar_t Wide[65536];

}  // namespace

// A console takes the line as UTF-16; a file or a pipe gets its bytes.
void WriteStandardError(const char* data, size_t length) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == INVALID_HANDLE_VALUE || error == nullptr) return;
    DWORD mode = 0;
    if (GetConsoleMode(error, &mode) && length <= sizeof Wide / sizeof Wide[0]) {
        int n = MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(length), Wide, static_cast<int>(sizeof Wide / sizeof Wide[0]));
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
