// How a replacement takes the old file's access list. One that inherits
// from its folder (nearly every file's) keeps inheriting: only its own
// entries are set, and the system adds the folder's, as for any file made
// there. One cut off from its folder (SE_DACL_PROTECTED) is copied whole
// and stays cut off; so is a file with no list at all, which lets everyone
// in, as its new text then does.
#pragma once

#include <windows.h>

#include <cstddef>

// The SetSecurityInfo flags for the old file's list on the new text.
inline SECURITY_INFORMATION AccessListSetting(bool hasList, SECURITY_DESCRIPTOR_CONTROL control) {
    if (!hasList || (control & SE_DACL_PROTECTED)) return DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
    return DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION;
}

// dacl's own entries (none it inherited) into list, an access list of
// just their size; false on failure.
inline bool OwnEntries(PACL dacl, BYTE* list, DWORD size) {
    DWORD needed = sizeof(ACL);
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) return false;
        auto* header = static_cast<ACE_HEADER*>(entry);
        if (!(header->AceFlags & INHERITED_ACE)) needed += header->AceSize;
    }
    if (needed > size) return false;
    auto* own = reinterpret_cast<PACL>(list);
    DWORD revision = dacl != nullptr ? dacl->AclRevision : ACL_REVISION;
    if (!InitializeAcl(own, needed, revision)) return false;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) return false;
        auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceFlags & INHERITED_ACE) continue;
        if (!AddAce(own, revision, MAXDWORD, entry, header->AceSize)) return false;
    }
    return true;
}

// Whether two lists made by OwnEntries hold the same entries in the same order.
inline bool SameEntries(const BYTE* a, const BYTE* b) {
    auto* x = reinterpret_cast<const ACL*>(a);
    auto* y = reinterpret_cast<const ACL*>(b);
    if (x->AceCount != y->AceCount) return false;
    const BYTE* end = a + sizeof(ACL);
    for (WORD i = 0; i < x->AceCount; ++i) end += reinterpret_cast<const ACE_HEADER*>(end)->AceSize;
    auto used = static_cast<size_t>(end - a);
    for (size_t i = sizeof(ACL); i < used; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

