#include "platform/ParseInteger.h"

ParsedInteger ParseInteger(std::string_view text) { return {0, static_cast<int>(text.size()) + 1}; }
