#include "platform/files/ExtendedAttributes.h"

#include "platform/HostErrors-win32.h"
#include "platform/files/AccessList-win32.h"
#include "platform/files/HandleTable-win32.h"

#include <aclapi.h>

// A Windows file's own extras: its attributes (hidden, system, archive,
// not indexed), its creation time, its access list and its owner. They go
// onto the new text before it takes the old file's name, so the
// replacement lets in no one the old file kept out, whichever way the
// name is then given (ReplaceFileW keeps the old file's own as well).

namespace {

// An access list counts its size in 16 bits, kept a multiple of 4.
alignas(ACL) BYTE OwnList[65532];
alignas(ACL) BYTE NewOwnList[65532];

// The old list's own entries onto the new text, whose inherited ones stay.
// Nothing is set where the new text has those entries already (a list
// that is the folder's alone, or wine's, drawn from the mode bits, which a
// set would change).
DWORD CopyOwnEntries(PACL dacl, HANDLE to, SECURITY_INFORMATION setting) {
    if (!OwnEntries(dacl, OwnList, sizeof OwnList)) return GetLastError();
    PACL now = nullptr;
    PSECURITY_DESCRIPTOR had = nullptr;
    if (GetSecurityInfo(to, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &now, nullptr, &had) ==
        ERROR_SUCCESS) {
        bool same = now != nullptr && OwnEntries(now, NewOwnList, sizeof NewOwnList) && SameEntries(OwnList, NewOwnList);
        LocalFree(had);
        if (same) return ERROR_SUCCESS;
    }
    auto* own = reinterpret_cast<PACL>(OwnList);
    DWORD set = SetSecurityInfo(to, SE_FILE_OBJECT, setting, nullptr, nullptr, own, nullptr);
    // Wine takes no list that inherits (it has no inherited entries, its
    // lists are the mode bits): the same entries as they stand.
    if (set == ERROR_INVALID_PARAMETER)
        set = SetSecurityInfo(to, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, own, nullptr);
    return set;
}

// The access list as the old file had it (platform/files/AccessList-win32.h).
DWORD CopyAccessList(HANDLE from, HANDLE to) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD got = GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                &descriptor);
    // A file system that keeps no access lists has none to copy.
    if (got != ERROR_SUCCESS) return ERROR_SUCCESS;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    SECURITY_INFORMATION setting = AccessListSetting(dacl != nullptr, control);
    DWORD set = (setting & PROTECTED_DACL_SECURITY_INFORMATION)
                    ? SetSecurityInfo(to, SE_FILE_OBJECT, setting, nullptr, nullptr, dacl, nullptr)
                    : CopyOwnEntries(dacl, to, setting);
    LocalFree(descriptor);
    if (set == ERROR_NOT_SUPPORTED || set == ERROR_CALL_NOT_IMPLEMENTED) return ERROR_SUCCESS;
    return set;
}

// The old file's owner, where this user may give it (an administrator
// restoring, or the owner this user is anyway); a refusal keeps the
// new text this user's, as any copy of it would be.
void CopyOwner(HANDLE from, HANDLE to) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(from, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return;
    PSID now = nullptr;
    PSECURITY_DESCRIPTOR had = nullptr;
    bool same = GetSecurityInfo(to, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &now, nullptr, nullptr, nullptr,
                                &had) == ERROR_SUCCESS &&
                owner != nullptr && now != nullptr && EqualSid(owner, now);
    if (!same && owner != nullptr) {
        HANDLE writer = ReOpenFile(to, WRITE_OWNER, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
        if (writer != INVALID_HANDLE_VALUE) {
            SetSecurityInfo(writer, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr, nullptr);
            CloseHandle(writer);
        }
    }
    if (had != nullptr) LocalFree(had);
    LocalFree(descriptor);
}

}  // namespace

// 0, or the host's error.
HostError CopyExtendedAttributes(int fromDescriptor, int toDescriptor) {
    HANDLE from = HostHandleAt(fromDescriptor);
    HANDLE to = HostHandleAt(toDescriptor);
    if (from == INVALID_HANDLE_VALUE || to == INVALID_HANDLE_VALUE) return EBADF;
    FILE_BASIC_INFO old{};
    if (!GetFileInformationByHandleEx(from, FileBasicInfo, &old, sizeof old)) return LastHostError();
    // Times left 0 stay as they are; the creation time is the old file's.
    FILE_BASIC_INFO made{};
    made.CreationTime = old.CreationTime;
    constexpr DWORD Kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    made.FileAttributes = old.FileAttributes & Kept;
    if (made.FileAttributes == 0) made.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(to, FileBasicInfo, &made, sizeof made)) return LastHostError();
    DWORD set = CopyAccessList(from, to);
    if (set != ERROR_SUCCESS) return ErrorOfWindows(set);
    CopyOwner(from, to);
    return 0;
}
