#include "platform/ProcessId.h"

#include <windows.h>

int OwnProcessId() { return static_cast<int>(GetCurrentProcessId()); }
