/*
 * Asks the system for the process's id, effective user and open-descriptor limit, which it can
 * raise.
 */
#include "platform/ProcessId.h"

#include <climits>
#include <sys/resource.h>
#include <unistd.h>

int OwnProcessId() { return static_cast<int>(getpid()); }

uint32_t OwnUserId() {
    // Read once: a later change of effective user goes unseen.
    static const uint32_t User = geteuid();
    return User;
}

int DescriptorLimit() {
    struct rlimit limit;
    // A failed query counts as no limit.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > INT_MAX)
        return INT_MAX;
    return static_cast<int>(limit.rlim_cur);
}

int RaiseDescriptorLimit(int wanted) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return DescriptorLimit();
    rlim_t want = static_cast<rlim_t>(wanted);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < want) {
        // A soft 256 with 4096 wanted under a hard 1024 becomes 1024.
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > want ? want : limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);  // refused: the limit stays as it was, and is read back
    }
    return DescriptorLimit();
}
