#include "platform/ProcessId.h"

#include <windows.h>

#include "platform/files/HandleTable-win32.h"

int OwnProcessId() { return static_cast<int>(GetCurrentProcessId()); }

uint32_t OwnUserId() { return 0; }

// The descriptors are the slots of the handle table.
int DescriptorLimit() { return DescriptorSlots; }
int RaiseDescriptorLimit(int) { return DescriptorSlots; }
