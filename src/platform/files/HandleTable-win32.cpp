/*
 * Maps small integer descriptors to Windows handles through one fixed table in static storage.
 * AdoptHandle fills a slot, the lookups read it and CloseDescriptor empties it for reuse; an
 * invalid handle value marks a free slot. File keys let DescriptorOpenOn find a slot already open
 * on a given file.
 */
#include "platform/files/HandleTable-win32.h"

#include "platform/files/WidePath-win32.h"

#include <cstring>
#include <cwchar>

namespace {

struct Slot {
    HANDLE Handle = INVALID_HANDLE_VALUE;
    bool Directory = false;
};

Slot Slots[DescriptorSlots];
// Paths[d] means something only while Slots[d].Directory is true; closing leaves the old text
// behind.
wchar_t Paths[DescriptorSlots][HostPathMax + 1];
bool Ready = false;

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
    // The search starts at 3, so a closed standard descriptor is not handed out again. On -1 the
    // handle still belongs to the caller.
    for (int d = 3; d < DescriptorSlots; ++d) {
        if (Slots[d].Handle != INVALID_HANDLE_VALUE) continue;
        Slots[d].Handle = h;
        Slots[d].Directory = directoryPath != nullptr;
        if (directoryPath != nullptr) {
            size_t n = std::wcslen(directoryPath);
            if (n > HostPathMax) n = HostPathMax;
            std::wmemcpy(Paths[d], directoryPath, n);
            Paths[d][n] = L'\0';
        }
        return d;
    }
    return -1;
}

const wchar_t* DirectoryPathOf(int descriptor) {
    // No MakeReady needed: only AdoptHandle sets Directory, and it has run it.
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
    // Freed even when CloseHandle failed, so the descriptor is gone either way.
    Slots[descriptor] = Slot{};
    return closed;
}

bool FileKeyOf(HANDLE h, FileKey& key) {
    FILE_ID_INFO id;
    if (GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id)) {
        key.Volume = id.VolumeSerialNumber;
        std::memcpy(key.Id, &id.FileId, sizeof key.Id);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return false;
    key.Volume = info.dwVolumeSerialNumber;
    // The older index fills only 8 of the 16 bytes; the rest must be zero, since SameKey compares
    // them all.
    std::memset(key.Id, 0, sizeof key.Id);
    std::memcpy(key.Id, &info.nFileIndexLow, sizeof info.nFileIndexLow);
    std::memcpy(key.Id + 4, &info.nFileIndexHigh, sizeof info.nFileIndexHigh);
    return true;
}

bool SameKey(const FileKey& a, const FileKey& b) {
    return a.Volume == b.Volume && std::memcmp(a.Id, b.Id, sizeof a.Id) == 0;
}

int DescriptorOpenOn(const FileKey& key) {
    MakeReady();
    for (int d = 3; d < DescriptorSlots; ++d) {
        if (Slots[d].Handle == INVALID_HANDLE_VALUE || Slots[d].Directory) continue;
        FileKey other;
        // A handle whose key cannot be read is passed over; the lowest match wins.
        if (FileKeyOf(Slots[d].Handle, other) && SameKey(key, other)) return d;
    }
    return -1;
}
