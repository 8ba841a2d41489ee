#include "platform/ProcessId.h"

#include <unistd.h>

int OwnProcessId() { return static_cast<int>(getpid()); }
