// A parameter that names no mode: the screen's message and one line on
// standard error, then the end with status 1.
#pragma once

#include <string_view>

[[noreturn]] void RefuseMode(std::string_view parameter);
