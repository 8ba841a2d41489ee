#include "platform/CodeOffset.h"

#include <windows.h>

// The module handle of the executable is its load address.
uint32_t ProgramCodeOffset(uintptr_t address) {
    uintptr_t base = reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
    return static_cast<uint32_t>(address - base);
}
