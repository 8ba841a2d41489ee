// The file picker: a directory in numbered pages, chosen from by number,
// by highlight or by click.
#pragma once

#include "platform/ShortString.h"

#include <cstdint>

// name: out, empty after Esc or when the picker gave up; directory: in and
// out; size: out, only with a name; listed: in and out. The size is the
// directory search's report, kept with the picker's interface: nothing
// converts by it, a pass reads the file as it is when opened.
void PickFile(NameString& name, PathString& directory, std::string_view mask, int64_t& size, bool& listed);
