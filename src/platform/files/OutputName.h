// The output's name resolved to the entry that a pass makes or replaces.
#pragma once

#include "platform/files/HostDirectory.h"
#include "platform/ShortString.h"

// Symbolic links followed before a chain is taken for a loop.
constexpr int LinkChainMax = 40;

// Where the output lies: an open directory and the entry's name in it.
struct OutputPlace {
    const HostDirectory* Directory = nullptr;  // base, or Linked
    NameString Name;
    PathString Path;  // the same as text, for the lines that name it
};

// name is an entry of base, an open directory whose path as text is
// baseText. When it is a symbolic link, or a chain of them, that ends in a
// regular file, the place becomes that file's (a relative target taken
// against its link's own directory, which opens into linked); otherwise it
// is name itself in base, which the pass makes, replaces or refuses as any
// other. A link that dangles, loops, or ends in anything but a regular
// file gives its error, and so does a link in a world-writable sticky
// directory that belongs neither to this user nor to the directory's owner
// (the host's own rule for such links). 0 when place holds the output.
int ResolveOutputName(const HostDirectory& base, std::string_view baseText, std::string_view name,
                      HostDirectory& linked, OutputPlace& place);
