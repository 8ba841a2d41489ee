// The host's own words for its errors.
#pragma once

#include <string_view>

// The host's own words for its error (an errno value), such as "No such
// file or directory".
std::string_view HostReason(int hostError);
