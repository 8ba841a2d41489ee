#include "picker/PickFile.h"

void PickFile(NameString& name, PathString&, std::string_view, int64_t&, bool&) { Clear(name); }
