#include "platform/ProcessId.h"

#include <climits>
#include <sys/resource.h>
#include <unistd.h>

int OwnProcessId() { return static_cast<int>(getpid()); }

uint32_t OwnUserId() {
    static const uint32_t User = geteuid();
    return User;
}

int DescriptorLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > INT_MAX)
        return INT_MAX;
    return static_cast<int>(limit.rlim_cur);
}
