// Path expansion and splitting, in the host's "/" form.
#pragma once

#include "platform/ShortString.h"

// The full path of p: the current directory before a relative path, "."
// and ".." components folded. "" gives the current directory with a final
// "/"; "." gives it without. The directory part is resolved physically and
// the last component is kept as given, so the result names the file that p
// opened. Sets Overflow when the result does not fit.
void ExpandPath(std::string_view p, PathString& full);

// Directory: up to the last "/" included; name: on to the first "." of the
// last component; extension: from that ".". A part too long is marked.
void SplitPath(std::string_view p, PathString& dir, NameString& name, NameString& ext);
