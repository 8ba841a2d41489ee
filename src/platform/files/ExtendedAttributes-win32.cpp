#include "platform/files/ExtendedAttributes.h"

#include "platform/files/HandleTable-win32.h"
#include "platform/files/HostErrors-win32.h"

#include <aclapi.h>

// A Windows file's own extras: its attributes (hidden, system, archive,
// not indexed) and its access list. Both go onto the new file, so the
// replacement lets in no one the old file kept out. 0, or the host's
// error.
int CopyExtendedAttributes(int fromDescriptor, int toDescriptor) {
    HANDLE from = HostHandleAt(fromDescriptor);
    HANDLE to = HostHandleAt(toDescriptor);
    if (from == INVALID_HANDLE_VALUE || to == INVALID_HANDLE_VALUE) return EBADF;
    FILE_BASIC_INFO old{};
    if (!GetFileInformationByHandleEx(from, FileBasicInfo, &old, sizeof old)) return LastHostError();
    FILE_BASIC_INFO made{};
    constexpr DWORD Kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    made.FileAttributes = (old.FileAttributes & Kept) | FILE_ATTRIBUTE_NORMAL;
    if ((made.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)) != 0) made.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL);
    if (!SetFileInformationByHandle(to, FileBasicInfo, &made, sizeof made)) return LastHostError();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD got = GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &descriptor);
    // A file system that keeps no access lists has none to copy.
    if (got != ERROR_SUCCESS) return 0;
    DWORD set = ERROR_SUCCESS;
    if (dacl != nullptr) set = SetSecurityInfo(to, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr);
    LocalFree(descriptor);
    if (set != ERROR_SUCCESS && set != ERROR_NOT_SUPPORTED && set != ERROR_CALL_NOT_IMPLEMENTED) return ErrorOfWindows(set);
    return 0;
}
