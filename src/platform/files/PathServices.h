// Path expansion and splitting, in the host's "/" form.
#pragma once

#include "platform/HostError.h"
#include "platform/ShortString.h"

#include <string_view>

struct DirectoryAndName {
    std::string_view Directory;  // up to the last "/" included; "" when there is none
    std::string_view Name;       // the rest: the last component, "" after a final "/"
};

// Both parts view p's own text.
DirectoryAndName SplitDirectoryName(std::string_view p);

// An empty path, or one that did not fit its string, names no file: a cut
// path could name another.
bool NamesNoFile(const PathString& path);
bool NamesNoFile(const TextView& path);

// The full path of p: the current directory before a relative path, "."
// and ".." components folded. "" gives the current directory with a final
// "/"; "." gives it without. The directory part is resolved physically and
// the last component is kept as given, so the result names the file that p
// opened. Sets Overflow when the result does not fit.
void ExpandPath(std::string_view p, PathString& full);

// Directory: up to the last "/" included; name: on to the first "." of the
// last component; extension: from that ".". A part too long is marked.
void SplitPath(std::string_view p, PathString& dir, NameString& name, NameString& ext);

// Why path names no file that opens for reading (write: that can be
// replaced), as an errno value: EISDIR for a directory, ENODEV for
// another kind of file, ENOENT, EACCES and the rest as the host says; 0
// when it is one.
HostError WhyNoFile(std::string_view path, bool write);
