/*
 * Answers the program's own refusals first, since strerror knows only errno values.
 */
#include "platform/HostReason.h"

#include <cstring>

std::string_view HostReason(HostError hostError) {
    if (hostError == 0) return "Unknown error";
    if (!OwnRefusalReason(hostError).empty()) return OwnRefusalReason(hostError);
    return std::strerror(hostError);
}
