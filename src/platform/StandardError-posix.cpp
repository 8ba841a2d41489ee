/*
 * Loops on write to descriptor 2; after EINTR it tries again with data and length unmoved, so
 * nothing repeats.
 */
#include "platform/StandardError.h"

#include <cerrno>
#include <unistd.h>

void WriteStandardError(const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(STDERR_FILENO, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere left to say it
        data += n;
        length -= static_cast<size_t>(n);
    }
}
