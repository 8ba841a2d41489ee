// The host's own words for its errors.
#pragma once

#include <string_view>

// The program's own refusals where the host call succeeded, beside the
// host's error numbers and never one of them.
// The entry is a FIFO, a socket or a device, which is never read or replaced.
constexpr int NotRegularFile = 0x10000;
// A symbolic link that the link rule (platform/files/LinkRule.h) does not
// follow: another user's, which could hand over a third user's file.
constexpr int ForeignLink = 0x10001;
// An entry that another program replaced between the look at it and its
// open: the file opened is not the one looked at.
constexpr int EntryChanged = 0x10002;
// A file of another user, or of a group the user is not in, whose owner or
// group the converted file could not be given back.
constexpr int OwnedByAnotherUser = 0x10003;
constexpr int InAnotherGroup = 0x10004;
// The input read to its end had fewer bytes than when it opened.
constexpr int InputCut = 0x10005;

constexpr bool IsOwnRefusal(int error) { return error >= NotRegularFile && error <= InputCut; }

// The program's own words for those; empty for any other error.
constexpr std::string_view OwnRefusalReason(int error) {
    if (error == NotRegularFile) return "not a regular file, left as it is";
    if (error == ForeignLink) return "a link of another user's, left as it is";
    if (error == EntryChanged || error == InputCut) return "changed by another program meanwhile, left as it is";
    if (error == OwnedByAnotherUser) return "owned by another user; the converted file would be yours, left as it is";
    if (error == InAnotherGroup) return "in a group you are not in; the converted file would be in yours, left as it is";
    return {};
}

// The host's own words for its error (an errno value), such as "No such
// file or directory"; the program's own for its refusals above.
std::string_view HostReason(int hostError);
