#include "platform/files/ScratchFiles.h"

#include "platform/SignalHold.h"
#include "platform/files/HandleTable-win32.h"
#include "platform/files/WidePath-win32.h"

#include <cerrno>
#include <cwchar>

namespace {

// Read by the console's control handler: changed only while held.
ScratchFile* volatile Listed = nullptr;

void Unlink(ScratchFile& scratch) {
    ScratchFile* volatile* at = &Listed;
    while (*at != nullptr && *at != &scratch) at = &(*at)->Next;
    if (*at == &scratch) *at = scratch.Next;
    scratch.Next = nullptr;
    scratch.Listed = false;
}

// The scratch file's full path, from its directory's. It was made shared
// for deletion, so it goes even while still open (then when closed).
void Delete(const ScratchFile& scratch) {
    static wchar_t Path[WidePathMax + 1];
    static wchar_t Name[WidePathMax + 1];
    const wchar_t* base = scratch.Directory != nullptr ? DirectoryPathOf(scratch.Directory->Descriptor) : nullptr;
    if (!WidePath(View(scratch.Name), Name)) return;
    size_t used = 0;
    if (base != nullptr) {
        used = std::wcslen(base);
        std::wmemcpy(Path, base, used);
        if (used > 0 && Path[used - 1] != L'\\' && Path[used - 1] != L'/') Path[used++] = L'\\';
    }
    size_t n = std::wcslen(Name);
    if (used + n > WidePathMax) return;
    std::wmemcpy(Path + used, Name, n + 1);
    DeleteFileW(Path);
}

}  // namespace

int CreateScratch(ScratchFile& scratch, const HostDirectory& dir, std::string_view name, uint32_t permissions) {
    if (scratch.Listed) RemoveScratch(scratch);
    Assign(scratch.Name, name);
    if (scratch.Name.Overflow) return ENAMETOOLONG;
    scratch.Directory = &dir;
    // Held, so that no Ctrl-C comes between the file's creation and its
    // place on the list.
    HoldSignals();
    int error = CreateFileAt(dir, scratch.Name.Text, permissions, scratch.Descriptor);
    scratch.Writing = error == 0;
    if (error == 0) {
        scratch.Next = Listed;
        scratch.Listed = true;
        Listed = &scratch;
    } else {
        scratch.Descriptor = 0;
    }
    ReleaseSignals();
    return error;
}

void ForgetScratch(ScratchFile& scratch) {
    HoldSignals();
    if (scratch.Listed) Unlink(scratch);
    ReleaseSignals();
}

void RemoveScratch(ScratchFile& scratch) {
    HoldSignals();
    if (scratch.Writing) CloseDescriptor(scratch.Descriptor);
    scratch.Writing = false;
    if (scratch.Listed) {
        Delete(scratch);
        Unlink(scratch);
    }
    ReleaseSignals();
}

void RemoveEveryScratch() {
    // Only the names: the handles close with the process.
    for (ScratchFile* s = Listed; s != nullptr; s = s->Next) Delete(*s);
    Listed = nullptr;
}
