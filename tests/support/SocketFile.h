// A Unix socket bound at a path: a special file the tests give the
// programs, which must refuse it without opening it.
#pragma once

#include <string>

// The bound socket's descriptor (the caller closes it), or -1 when the
// socket could not be made or bound there (a path too long among them).
int BindSocketAt(const std::string& path);
