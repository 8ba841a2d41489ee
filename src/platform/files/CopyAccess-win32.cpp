#include "platform/files/CopyAccess.h"

#include "platform/HostErrors-win32.h"
#include "platform/files/HandleTable-win32.h"

#include <aclapi.h>

// Windows has no owners' bits or groups to give: the access list is all.
// The source's goes onto the copy, protected, so that the entries the new
// file inherited from its directory let in no one the source kept out.
HostError TakeSourceAccess(int sourceDescriptor, int copyDescriptor) {
    HANDLE from = HostHandleAt(sourceDescriptor);
    HANDLE to = HostHandleAt(copyDescriptor);
    if (from == INVALID_HANDLE_VALUE || to == INVALID_HANDLE_VALUE) return EBADF;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD got = GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &descriptor);
    // A file system that keeps no access lists (FAT) has none to give.
    if (got == ERROR_NOT_SUPPORTED || got == ERROR_CALL_NOT_IMPLEMENTED) return 0;
    if (got != ERROR_SUCCESS) return ErrorOfWindows(got);
    DWORD set = ERROR_SUCCESS;
    if (dacl != nullptr) set = SetSecurityInfo(to, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr);
    LocalFree(descriptor);
    if (set != ERROR_SUCCESS && set != ERROR_NOT_SUPPORTED && set != ERROR_CALL_NOT_IMPLEMENTED) return ErrorOfWindows(set);
    return 0;
}
