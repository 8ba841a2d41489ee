// A replacement's access list: protected only where the old file's was,
// and of an inheriting list only the file's own entries, so the folder's
// stay the folder's. Built on lists made here, as Windows's calls make them.
#include "platform/files/AccessList-win32.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// One entry allowing mask to the well-known sid, inherited or the file's own.
void Allow(PACL list, WELL_KNOWN_SID_TYPE sid, DWORD mask, bool inherited) {
    BYTE who[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof who;
    ASSERT_TRUE(CreateWellKnownSid(sid, nullptr, who, &size));
    ASSERT_TRUE(AddAccessAllowedAceEx(list, ACL_REVISION, inherited ? INHERITED_ACE : 0, mask, who));
}

TEST(AccessList, ProtectedOnlyWhereTheOldListWas) {
    struct Case {
        bool HasList;
        SECURITY_DESCRIPTOR_CONTROL Control;
        SECURITY_INFORMATION Expected;
    };
    const Case cases[] = {
        {true, SE_DACL_PRESENT | SE_DACL_AUTO_INHERITED, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION},
        {true, SE_DACL_PRESENT, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION},
        {true, SE_DACL_PRESENT | SE_DACL_PROTECTED, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION},
        {false, SE_DACL_PRESENT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccessListSetting(c.HasList, c.Control), c.Expected) << c.HasList << " " << c.Control;
}

TEST(AccessList, OnlyTheFilesOwnEntriesAreTaken) {
    alignas(ACL) BYTE old[1024];
    auto* list = reinterpret_cast<PACL>(old);
    ASSERT_TRUE(InitializeAcl(list, sizeof old, ACL_REVISION));
    Allow(list, WinWorldSid, FILE_GENERIC_READ, true);
    Allow(list, WinBuiltinUsersSid, FILE_GENERIC_WRITE, false);
    Allow(list, WinLocalSystemSid, FILE_ALL_ACCESS, true);
    Allow(list, WinBuiltinAdministratorsSid, FILE_ALL_ACCESS, false);

    alignas(ACL) BYTE own[1024];
    ASSERT_TRUE(OwnEntries(list, own, sizeof own));
    auto* taken = reinterpret_cast<PACL>(own);
    ASSERT_EQ(taken->AceCount, 2);
    ASSERT_TRUE(IsValidAcl(taken));
    for (DWORD i = 0; i < taken->AceCount; ++i) {
        void* entry = nullptr;
        ASSERT_TRUE(GetAce(taken, i, &entry));
        EXPECT_EQ(static_cast<ACE_HEADER*>(entry)->AceFlags & INHERITED_ACE, 0) << i;
    }

    // The same entries, whatever the folder's around them, are the same list.
    alignas(ACL) BYTE other[1024];
    auto* second = reinterpret_cast<PACL>(other);
    ASSERT_TRUE(InitializeAcl(second, sizeof other, ACL_REVISION));
    Allow(second, WinBuiltinUsersSid, FILE_GENERIC_WRITE, false);
    Allow(second, WinBuiltinAdministratorsSid, FILE_ALL_ACCESS, false);
    Allow(second, WinWorldSid, FILE_GENERIC_READ, true);
    alignas(ACL) BYTE secondOwn[1024];
    ASSERT_TRUE(OwnEntries(second, secondOwn, sizeof secondOwn));
    EXPECT_TRUE(SameEntries(own, secondOwn));

    // A list of the folder's entries alone has none of its own.
    alignas(ACL) BYTE inherited[1024];
    auto* folders = reinterpret_cast<PACL>(inherited);
    ASSERT_TRUE(InitializeAcl(folders, sizeof inherited, ACL_REVISION));
    Allow(folders, WinWorldSid, FILE_GENERIC_READ, true);
    alignas(ACL) BYTE none[1024];
    ASSERT_TRUE(OwnEntries(folders, none, sizeof none));
    EXPECT_EQ(reinterpret_cast<PACL>(none)->AceCount, 0);
    EXPECT_FALSE(SameEntries(own, none));
}

}  // namespace
