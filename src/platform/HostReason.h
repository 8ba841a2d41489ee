// The host's own words for its errors.
#pragma once

#include "platform/HostError.h"

#include <string_view>

// The program's own refusals where the host call succeeded, beside the
// host's error numbers and never one of them.
// The entry is a FIFO, a socket or a device, which is never read or replaced.
constexpr HostError NotRegularFile = 0x10000;
// A symbolic link that the link rule (platform/files/LinkRule.h) does not
// follow: another user's, which could hand over a third user's file.
constexpr HostError ForeignLink = 0x10001;
// An entry that another program replaced between the look at it and its
// open: the file opened is not the one looked at.
constexpr HostError EntryChanged = 0x10002;
// A file of another user, or of a group the user is not in, whose owner or
// group the converted file could not be given back.
constexpr HostError OwnedByAnotherUser = 0x10003;
constexpr HostError InAnotherGroup = 0x10004;
// The input read to its end had fewer bytes than when it opened.
constexpr HostError InputCut = 0x10005;
// Standard output is open on the very file a filter reads.
constexpr HostError OutputIsInput = 0x10006;

constexpr bool IsOwnRefusal(HostError error) { return error >= NotRegularFile && error <= OutputIsInput; }

// The program's own words for those; empty for any other error.
constexpr std::string_view OwnRefusalReason(HostError error) {
    if (error == NotRegularFile) return "not a regular file, left as it is";
    if (error == ForeignLink) return "a link of another user's, left as it is";
    if (error == EntryChanged || error == InputCut) return "changed by another program meanwhile, left as it is";
    if (error == OwnedByAnotherUser) return "owned by another user; the converted file would be yours, left as it is";
    if (error == InAnotherGroup) return "in a group you are not in; the converted file would be in yours, left as it is";
    if (error == OutputIsInput) return "standard output is the input file itself";
    return {};
}

// The host's own words for its error (an errno value), such as "No such
// file or directory"; the program's own for its refusals above.
std::string_view HostReason(HostError error);
