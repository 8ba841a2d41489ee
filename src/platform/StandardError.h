// Standard error as the host takes it.
#pragma once

#include <cstddef>

// Writes all of it, over short writes; where nothing more can be written,
// the rest is dropped.
void WriteStandardError(const char* data, size_t length);
