// The checked removal that every test's cleanup goes through: it removes
// what lies inside the test's own directory, and nothing that lies outside,
// however the path gets there.
#include "support/ProgramRun.h"
#include "support/TreeRemoval.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

TEST(TreeRemoval, RemovesATreeInsideEvenWithReadOnlyDirectories) {
    TempDir root;
    mkdir((root / "a").c_str(), 0755);
    mkdir((root / "a/b").c_str(), 0755);
    WriteFileBytes(root / "a/b/f", "x");
    chmod((root / "a/b").c_str(), 0500);
    chmod((root / "a").c_str(), 0500);
    EXPECT_EQ(RemoveTreeWithin(root.Path(), root / "a"), "");
    EXPECT_FALSE(FileExists(root / "a"));
    EXPECT_EQ(RemoveTreeWithin(root.Path(), root / "a"), "") << "what is gone already is no failure";
}

TEST(TreeRemoval, RefusesWhatLiesOutside) {
    TempDir outside;
    WriteFileBytes(outside / "victim", "keep me");
    TempDir root;
    ASSERT_EQ(symlink(outside.Path().c_str(), (root / "link").c_str()), 0);
    struct {
        const char* What;
        std::string Root;
        std::string Path;
    } cases[] = {
        {"a path beside the root", root.Path(), outside / "victim"},
        {"a path that climbs out", root.Path(), root / "../" + outside.Path().substr(outside.Path().rfind('/') + 1)},
        {"a path through a link in the root", root.Path(), root / "link/victim"},
        {"the root directory as the root", "/", outside / "victim"},
        {"an empty root", "", outside / "victim"},
        {"a relative root", "tmp", outside / "victim"},
    };
    for (auto& c : cases) {
        EXPECT_NE(RemoveTreeWithin(c.Root, c.Path), "") << c.What;
        EXPECT_EQ(ReadFileBytes(outside / "victim"), "keep me") << c.What;
    }
    // A link itself is removed, never followed.
    EXPECT_EQ(RemoveTreeWithin(root.Path(), root / "link"), "");
    EXPECT_FALSE(FileExists(root / "link"));
    EXPECT_EQ(ReadFileBytes(outside / "victim"), "keep me");
}

}  // namespace
