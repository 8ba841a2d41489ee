// Where a code address lies in the program's own file.
#pragma once

#include <cstdint>

// The address less the executable's load address: the same number in every
// run, whatever place the loader chose, and the one `addr2line -e PROGRAM`
// takes.
uint32_t ProgramCodeOffset(uintptr_t address);
