// An option the program does not know, or one whose value is missing: two
// lines on standard error, as GNU's tools give them, and the end with
// status 1 before anything else is done (no screen drawn).
#pragma once

#include "run/CommandOptions.h"

#include <string_view>

[[noreturn]] void RefuseOption(std::string_view program, const CommandOptions& options);
