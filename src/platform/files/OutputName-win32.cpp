#include "platform/files/OutputName.h"

#include "platform/files/DosErrors.h"
#include "platform/files/WidePath-win32.h"

// Windows links (symbolic links and junctions) are not followed: a link
// at the output's name is refused, and nothing is made where it points.
int ResolveOutputName(const PathString& name, PathString& resolved) {
    static wchar_t Wide[WidePathMax + 1];
    Assign(resolved, name);
    if (resolved.Overflow || resolved.Length == 0) return 0;
    if (!WidePath(View(resolved), Wide)) return DosPathNotFound;
    DWORD attributes = GetFileAttributesW(Wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return DosAccessDenied;
    return 0;
}
