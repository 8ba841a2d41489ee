// Number conversion of a typed line.
#pragma once

#include <cstdint>
#include <string_view>

struct ParsedInteger {
    int32_t Value;     // 0 unless ErrorPosition is 0
    int ErrorPosition; // 0: valid; else the 1-based index of the first misfit
};

ParsedInteger ParseInteger(std::string_view text);
