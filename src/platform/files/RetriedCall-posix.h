// A system call made again when a signal interrupts it: a resize of the
// window must not fail a walk, a flush or a rename.
#pragma once

#include <cerrno>

// 0 when call returns 0 or more, else the host's error of the call.
template <typename Call>
int Retried(Call call) {
    for (;;) {
        if (call() >= 0) return 0;
        if (errno != EINTR) return errno;
    }
}
