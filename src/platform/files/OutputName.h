// The output's name resolved to the entry that a pass makes or replaces.
#pragma once

#include "platform/files/HostDirectory.h"
#include "platform/files/LinkRule.h"
#include "platform/ShortString.h"

#include <string_view>

// Where the output lies: an open directory and the entry's name in it.
struct OutputPlace {
    const HostDirectory* Directory = nullptr;  // base, or Linked
    NameString Name;
    // The directory as text, for the lines that name the place: the
    // caller's baseText, or linkedText where a link led to another
    // directory; "" for the start-up directory.
    std::string_view DirectoryText;
    // The entry found at Name as it was looked at, its links followed;
    // Found false when the name was free. The file opened there must be
    // this one.
    FileIdentity Entry;
    bool Found = false;
};

// name is an entry of base, an open directory whose path as text is
// baseText. When it is a symbolic link, or a chain of them, that ends in a
// regular file, the place becomes that file's (a relative target taken
// against its link's own directory, which opens into linked, its text
// into linkedText); otherwise it is name itself in base, which the pass
// makes, replaces or refuses as any other. A link that dangles, loops, or
// ends in anything but a regular file gives its error, and so does a link
// that the link rule does not follow (ForeignLink; LinkRule.h); a place
// whose path as text would be longer than a path, ENAMETOOLONG. 0 when
// place holds the output. The place views baseText or linkedText: the
// caller keeps both for as long as it names the place.
HostError ResolveOutputName(const HostDirectory& base, std::string_view baseText, std::string_view name,
                      HostDirectory& linked, PathString& linkedText, OutputPlace& place);

// Opens the regular file at path for reading (write: and writing), path
// walked from the start-up directory as OpenDirectory walks it and its
// name resolved as above: an input named on the command line, or the
// test of a target.
HostError OpenFileByPath(std::string_view path, bool write, int& descriptor, FileIdentity& identity);
