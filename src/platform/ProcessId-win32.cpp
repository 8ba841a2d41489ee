#include "platform/ProcessId.h"

#include <windows.h>

#include "platform/files/HandleTable-win32.h"

int OwnProcessId() { return static_cast<int>(GetCurrentProcessId()); }

// The descriptors are the slots of the handle table.
int DescriptorLimit() { return DescriptorSlots; }
