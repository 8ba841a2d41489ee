#include "platform/files/ScratchHost.h"

#include "platform/HostErrors-win32.h"
#include "platform/files/HandleTable-win32.h"
#include "platform/files/WidePath-win32.h"

#include <cwchar>

void CloseScratchDescriptor(int descriptor) { CloseDescriptor(descriptor); }

// The scratch file's full path, from its directory's. It was made shared
// for deletion, so it goes even while still open (then when closed).
HostError DeleteScratchName(const ScratchFile& scratch) {
    static wchar_t Path[HostPathMax + 1];
    static wchar_t Name[WidePathMax + 1];
    const wchar_t* base = scratch.Directory != nullptr ? DirectoryPathOf(scratch.Directory->Descriptor) : nullptr;
    if (!WidePath(View(scratch.Name), Name)) return ENAMETOOLONG;
    size_t used = 0;
    if (base != nullptr) {
        used = std::wcslen(base);
        std::wmemcpy(Path, base, used);
        if (used > 0 && Path[used - 1] != L'\\' && Path[used - 1] != L'/') Path[used++] = L'\\';
    }
    size_t n = std::wcslen(Name);
    if (used + n > HostPathMax) return ENAMETOOLONG;
    std::wmemcpy(Path + used, Name, n + 1);
    // The directory's path is in the host's long form already.
    return DeleteFileW(Path) ? 0 : LastHostError();
}

