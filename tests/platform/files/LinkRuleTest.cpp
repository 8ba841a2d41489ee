// Which links a run follows: the caller's own and root's always, another
// user's only to that user's own file, and in a world-writable sticky
// directory only the caller's and the directory owner's.
#include "platform/files/LinkRule.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t Caller = 1000;
constexpr uint32_t Other = 1001;
constexpr uint32_t Third = 1002;

// The whole rule as a run applies it to one link.
bool Followed(uint32_t directoryMode, uint32_t directoryOwner, uint32_t linkOwner, uint32_t leadsTo) {
    return LinkAllowedIn(directoryMode, directoryOwner, linkOwner, Caller) &&
           (LinkTrusted(linkOwner, Caller) || LinkLeadsToOwn(linkOwner, leadsTo));
}

TEST(LinkRule, FollowsOnlyLinksThatHandNoOneElsesFile) {
    struct Case {
        const char* What;
        uint32_t DirectoryMode, DirectoryOwner, LinkOwner, LeadsTo;
        bool Followed;
    } cases[] = {
        {"the caller's own, to anyone's", 0755, Caller, Caller, Third, true},
        {"root's, to anyone's", 0755, Other, RootUser, Third, true},
        {"another user's, to that user's own", 0755, Other, Other, Other, true},
        {"another user's, to a third user's", 0755, Other, Other, Third, false},
        {"another user's, to root's", 0755, Other, Other, RootUser, false},
        {"another user's, to the caller's", 0755, Other, Other, Caller, false},
        {"writable by all but not sticky, the same", 0777, RootUser, Other, Third, false},
        {"sticky and writable by all: the directory owner's", 01777, Other, Other, Other, true},
        {"sticky and writable by all: the caller's own", 01777, RootUser, Caller, Third, true},
        {"sticky and writable by all: another user's, to that user's own", 01777, RootUser, Other, Other, false},
        {"sticky and writable by all: root's, in another user's directory", 01777, Other, RootUser, RootUser, false},
        {"sticky but not writable by all: as any directory", 01755, RootUser, Other, Other, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Followed(c.DirectoryMode, c.DirectoryOwner, c.LinkOwner, c.LeadsTo), c.Followed) << c.What;
}

}  // namespace
