/*
 * Keeps a fixed table of Windows handles so that callers can pass small integers as descriptors.
 * The standard handles fill slots 0 to 2 on first use; AdoptHandle fills the rest and
 * CloseDescriptor empties them. The table has no lock.
 */
#include "platform/files/HandleTable-win32.h"

#include "platform/files/WidePath-win32.h"

#include <cwchar>

namespace {

struct Slot {
    HANDLE Handle = INVALID_HANDLE_VALUE;
    bool Directory = false;
};

Slot Slots[DescriptorSlots];
wchar_t Paths[DescriptorSlots][WidePathMax + 1];
bool Ready = false;

// Runs once: a standard slot that was closed later stays empty instead of being filled again.
void MakeReady() {
    if (Ready) return;
    Slots[0].Handle = GetStdHandle(STD_INPUT_HANDLE);
    Slots[1].Handle = GetStdHandle(STD_OUTPUT_HANDLE);
    Slots[2].Handle = GetStdHandle(STD_ERROR_HANDLE);
    Ready = true;
}

}  // namespace

HANDLE HostHandleAt(int descriptor) {
    MakeReady();
    if (descriptor < 0 || descriptor >= DescriptorSlots) return INVALID_HANDLE_VALUE;
    return Slots[descriptor].Handle;
}

int AdoptHandle(HANDLE h, const wchar_t* directoryPath) {
    MakeReady();
    for (int d = 3; d < DescriptorSlots; ++d) {
        if (Slots[d].Handle != INVALID_HANDLE_VALUE) continue;
        Slots[d].Handle = h;
        Slots[d].Directory = directoryPath != nullptr;
        if (directoryPath != nullptr) {
            size_t n = std::wcslen(directoryPath);
            if (n > WidePathMax) n = WidePathMax;
            std::wmemcpy(Paths[d], directoryPath, n);
            Paths[d][n] = L'\0';
        }
        return d;
    }
    // With the table full, h is not closed here and stays the caller's to close.
    return -1;
}

const wchar_t* DirectoryPathOf(int descriptor) {
    if (descriptor < 3 || descriptor >= DescriptorSlots || !Slots[descriptor].Directory) return nullptr;
    return Paths[descriptor];
}

bool CloseDescriptor(int descriptor) {
    MakeReady();
    if (descriptor < 0 || descriptor >= DescriptorSlots || Slots[descriptor].Handle == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    bool closed = CloseHandle(Slots[descriptor].Handle) != 0;
    // The slot is emptied even when CloseHandle failed, which also clears Directory, so
    // DirectoryPathOf stops giving the old path.
    Slots[descriptor] = Slot{};
    return closed;
}
