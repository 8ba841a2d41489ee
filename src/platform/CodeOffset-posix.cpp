/*
 * Subtracts the executable's load bias, asked of the dynamic loader on each call, from an address.
 */
#include "platform/CodeOffset.h"

#include <link.h>

namespace {

// The loader lists the executable first.
int TakeFirstBias(struct dl_phdr_info* info, size_t, void* data) {
    *static_cast<uintptr_t*>(data) = info->dlpi_addr;
    // Nonzero ends the walk before a library's bias overwrites this one.
    return 1;
}

}  // namespace

uint32_t ProgramCodeOffset(uintptr_t address) {
    uintptr_t bias = 0;
    dl_iterate_phdr(TakeFirstBias, &bias);
    return static_cast<uint32_t>(address - bias);
}
