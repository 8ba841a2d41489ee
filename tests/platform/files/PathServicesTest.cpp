/*
 * Expands, splits and judges paths, partly on a real directory tree with a symlink in it. The
 * fixture builds that tree and makes it the current directory, so relative inputs expand to known
 * absolute paths. The splitting and naming tests work on text alone and need no fixture. Results
 * land in static strings that are reused, so each call has to overwrite what the last one left.
 */
#include "platform/files/PathServices.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace {

struct PathServices : ::testing::Test {
    TempDir Work;
    std::string Saved;
    std::string Physical;
    void SetUp() override {
        char buf[PATH_MAX];
        Saved = getcwd(buf, sizeof buf);
        mkdir((Work / "real").c_str(), 0755);
        mkdir((Work / "real/inner").c_str(), 0755);
        // The target is relative to the directory that holds the link, so it leads to real/inner
        // whatever the current directory is.
        ASSERT_EQ(symlink("real/inner", (Work / "link").c_str()), 0);
        char resolved[PATH_MAX];
        // The temporary directory may itself be reached through a symlink, so the expected values
        // start from its resolved path.
        ASSERT_NE(realpath(Work.Path().c_str(), resolved), nullptr);
        Physical = resolved;
        ASSERT_EQ(chdir(Work.Path().c_str()), 0);
    }
    // The current directory belongs to the whole process; without this step later tests would run
    // inside this tree.
    void TearDown() override { ASSERT_EQ(chdir(Saved.c_str()), 0); }
    std::string Expand(const std::string& p) {
        static PathString full;
        ExpandPath(p, full);
        EXPECT_FALSE(full.Overflow);
        return std::string(View(full));
    }
};

TEST_F(PathServices, ExpandsAgainstThePhysicalCurrentDirectory) {
    struct { const char* In; std::string Out; } cases[] = {
        {"", Physical + "/"},
        {".", Physical},
        {"A.TXT", Physical + "/A.TXT"},        // names keep their case
        {"./real/../a.txt", Physical + "/a.txt"},
        {"real/inner/", Physical + "/real/inner/"},
        {"real/inner/..", Physical + "/real"},
        {"link/x.txt", Physical + "/real/inner/x.txt"},  // the symlink resolved
        {"link/../x.txt", Physical + "/real/x.txt"},     // ".." after a symlink: as the system opens it
        {"/", "/"},
        {"/..", "/"},
        {"missing/../b.txt", Physical + "/b.txt"},       // a directory that is not there: folded as text
        {"A:", Physical + "/A:"},                        // no drive letters here
    };
    for (auto& c : cases) EXPECT_EQ(Expand(c.In), c.Out) << '"' << c.In << '"';
}

TEST_F(PathServices, ExpansionThatDoesNotFitIsMarked) {
    // Grows in steps of 9 to 4095 characters: 454 pieces make 4086, still below 4090, so one more
    // is added. The path is relative, so the current directory still has to go in front of it.
    std::string deep;
    while (deep.size() < 4090) deep += "abcdefgh/";
    static PathString full;
    ExpandPath(deep, full);
    EXPECT_TRUE(full.Overflow);
}

TEST(SplitPathTest, SplitsDirectoryNameAndExtension) {
    struct { const char* In; const char* Dir; const char* Name; const char* Ext; } cases[] = {
        {"/home/ann/notes.txt", "/home/ann/", "notes", ".txt"},
        {"/home/ann/archive.tar.gz", "/home/ann/", "archive", ".tar.gz"},
        {"/home/ann/.profile", "/home/ann/", "", ".profile"},
        {"README", "", "README", ""},
        {"/LONGFILENAME.TEXT", "/", "LONGFILENAME", ".TEXT"},  // no 8.3 cut here
    };
    // "README" has to give an empty directory although dir still holds "/home/ann/" from the case
    // before.
    static PathString dir;
    static NameString name, ext;
    for (auto& c : cases) {
        SplitPath(c.In, dir, name, ext);
        EXPECT_EQ(View(dir), c.Dir);
        EXPECT_EQ(View(name), c.Name);
        EXPECT_EQ(View(ext), c.Ext);
    }
}

TEST(SplitDirectoryNameTest, SplitsAfterTheLastSlash) {
    struct { const char* In; const char* Dir; const char* Name; } cases[] = {
        {"/home/ann/notes.txt", "/home/ann/", "notes.txt"},
        {"notes.txt", "", "notes.txt"},
        {"sub/", "sub/", ""},
        {"/", "/", ""},
        {"", "", ""},
        {"a//b", "a//", "b"},
        {"../x", "../", "x"},
    };
    for (auto& c : cases) {
        DirectoryAndName parts = SplitDirectoryName(c.In);
        EXPECT_EQ(parts.Directory, c.Dir) << '"' << c.In << '"';
        EXPECT_EQ(parts.Name, c.Name) << '"' << c.In << '"';
    }
}

TEST(NamesNoFileTest, EmptyOrOverflowedPathsNameNoFile) {
    static PathString path;
    Assign(path, "");
    EXPECT_TRUE(NamesNoFile(path));
    Assign(path, "a");
    EXPECT_FALSE(NamesNoFile(path));
    Assign(path, std::string(PathMax + 1, 'a'));
    EXPECT_TRUE(path.Overflow);
    EXPECT_TRUE(NamesNoFile(path)) << "cut to fit, it would name another file";
    // A false answer here also shows that Assign clears the Overflow mark set by the longer path
    // just before.
    Assign(path, std::string(PathMax, 'a'));
    EXPECT_FALSE(NamesNoFile(path)) << "a path that just fits";
}

}  // namespace
