// The catalogue over real Windows directories (run under wine): the
// directory search by FindFirstFileW, names that cross from UTF-16, paths
// with drive letters and either separator, the 800-entry cap.
#include "picker/Catalogue.h"

#include <gtest/gtest.h>

#include <process.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class WindowsCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        static int made = 0;
        Root = fs::temp_directory_path() / ("catalogue-" + std::to_string(_getpid()) + "-" + std::to_string(++made));
        ASSERT_TRUE(fs::create_directory(Root)) << Root;
        Made = true;
    }
    // Only the test's own directory, made new by SetUp, is removed.
    void TearDown() override {
        if (Made) fs::remove_all(Root);
    }
    void MakeFile(const fs::path& name, size_t size = 1) {
        std::ofstream(Root / name, std::ios::binary) << std::string(size, 'x');
    }
    // The root as the host writes it: drive letter, backslashes.
    std::string Native() const { return Root.string(); }
    ScanOutcome Scan(const std::string& directory) {
        Assign(Directory, directory);
        return ScanDirectory(Directory, "*.*");
    }
    std::vector<std::string> Listed() const {
        std::vector<std::string> names;
        for (int k = 1; k <= Catalogue.Count; ++k) names.emplace_back(View(Catalogue.Names[k]));
        return names;
    }

    fs::path Root;
    bool Made = false;
    PathString Directory;
};

TEST_F(WindowsCatalogue, ListsFilesByTheirUtf8NamesAndNoDirectories) {
    MakeFile("b.txt", 7);
    MakeFile(fs::path(L"\u00e9t\u00e9.txt"), 3);
    MakeFile("PROGRAM.EXE");
    fs::create_directory(Root / "sub.txt");
    ASSERT_EQ(Scan(Native()), ScanOutcome::Done);
    SortCatalogue();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"b.txt", "\xC3\xA9t\xC3\xA9.txt"}));
    EXPECT_EQ(Catalogue.Sizes[1], 7);
    EXPECT_EQ(Catalogue.Sizes[2], 3);
}

// Either separator and the drive letter name the directory; the search
// path comes back full, in the "/" form.
TEST_F(WindowsCatalogue, TakesBothSeparatorsAndGivesTheFullPath) {
    MakeFile("a.txt");
    std::string forward = Native();
    for (char& c : forward)
        if (c == '\\') c = '/';
    ASSERT_EQ(forward[1], ':') << "a drive letter";
    for (const std::string& given : {Native(), Native() + "\\", forward}) {
        ASSERT_EQ(Scan(given), ScanOutcome::Done) << given;
        EXPECT_EQ(Listed(), std::vector<std::string>{"a.txt"}) << given;
        EXPECT_EQ(View(Catalogue.SearchPath), forward + "/*.*") << given;
    }
}

TEST_F(WindowsCatalogue, AMissingDirectoryLeavesTheEntriesAsTheyWere) {
    MakeFile("a.txt");
    ASSERT_EQ(Scan(Native()), ScanOutcome::Done);
    for (const std::string& missing : {Native() + "\\nothing-here", Native() + "\\a.txt"}) {
        EXPECT_EQ(Scan(missing), ScanOutcome::PathNotFound) << missing;
        EXPECT_EQ(Listed(), std::vector<std::string>{"a.txt"}) << missing;
    }
}

TEST_F(WindowsCatalogue, TakesAtMostEightHundredFiles) {
    for (int i = 0; i < 801; ++i) MakeFile("F" + std::to_string(i), 0);
    ASSERT_EQ(Scan(Native()), ScanOutcome::Done);
    EXPECT_EQ(Catalogue.Count, 800);
    SortCatalogue();
    for (int k = 2; k <= Catalogue.Count; ++k)
        ASSERT_LT(CompareBytes(View(Catalogue.Names[k - 1]), View(Catalogue.Names[k])), 0);
}

}  // namespace
