// The output's name resolved to the file that a pass replaces.
#pragma once

#include "platform/ShortString.h"

// Symbolic links followed before a chain is taken for a loop.
constexpr int LinkChainMax = 40;

// When name is a symbolic link, or a chain of them, that ends in a regular
// file, resolved becomes that file's path (a relative target taken against
// its link's own directory); otherwise resolved is name as it is, and the
// pass makes, replaces or refuses that name as any other. A link that
// dangles, loops, or ends in anything but a regular file gives its DOS
// code, and so does a link in a world-writable sticky directory that
// belongs neither to this user nor to the directory's owner (the host's
// own rule for such links). 0 when resolved holds the output.
// name and resolved are two strings.
int ResolveOutputName(const PathString& name, PathString& resolved);
