// The catalogue over real directories: what a scan lists, in which order,
// how many, and what a scan of a missing directory leaves alone.
#include "picker/Catalogue.h"
#include "support/SocketFile.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test builds a real directory under Root, scans it through Scan and reads the result from
// Catalogue, which the fixture does not own, so entries from one scan stand until a later one
// replaces them. Names and sizes sit in parallel arrays counted from 1. A scan promises no order,
// so tests that compare several names call SortCatalogue first.
class CatalogueTest : public ::testing::Test {
protected:

    // A failed ASSERT here ends just this helper, not the test that called it. A name may hold a
    // subdirectory, which must exist already.
    void MakeFile(const std::string& name, size_t size = 1) {
        int fd = open((Root + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << name;
        std::string bytes(size, 'x');
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
    }

    // ScanDirectory may change Directory, so tests read it back afterwards to see the added slash.
    ScanOutcome Scan(const std::string& directory) {
        Assign(Directory, directory);
        return ScanDirectory(Directory, "*.*");
    }

    std::vector<std::string> Listed() {
        std::vector<std::string> names;
        for (int k = 1; k <= Catalogue.Count; ++k) names.emplace_back(View(Catalogue.Names[k]));
        return names;
    }

    TempDir Dir;
    // Initialised from Dir, so it must stay declared after it.
    std::string Root = Dir.Path();
    PathString Directory;
};

// The iterator's own descriptor is counted too. It adds the same to each call, so two counts can
// still be compared.
int OpenDescriptors() {
    int n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

TEST_F(CatalogueTest, ListsTextFilesAndLeavesOutProgramsPicturesAndArchives) {
    for (const char* name : {"PIC.GIF", "GAME.EXE", "A.ZIP", "X.LZH", "Y.ARC", "Z.ARJ", "C.COM", "README", "NOTES.TXT"})
        MakeFile(name);
    ASSERT_EQ(Scan(Root), ScanOutcome::Done);
    SortCatalogue();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"NOTES.TXT", "README"}));
}

TEST_F(CatalogueTest, EndingsAreByteExactAndNeedFiveCharacters) {
    // ".GIF" alone is four characters: no ending, so it is listed.
    for (const char* name : {"A.GI", "X.GIF", ".GIF", "game.exe", "DOC.Zip", "ARCHIVE.ZIP.TXT"}) MakeFile(name);
    ASSERT_EQ(Scan(Root), ScanOutcome::Done);
    SortCatalogue();
    EXPECT_EQ(Listed(), (std::vector<std::string>{".GIF", "A.GI", "ARCHIVE.ZIP.TXT", "DOC.Zip", "game.exe"}));
}

TEST_F(CatalogueTest, ListsRegularFilesAndLinksToThemOnly) {
    MakeFile(".profile");
    MakeFile("plain.txt", 10);
    fs::create_directory(Root + "/subdir");
    fs::create_symlink("plain.txt", Root + "/link.txt");
    fs::create_symlink("subdir", Root + "/dirlink");
    fs::create_symlink("missing", Root + "/dangling");
    ASSERT_EQ(mkfifo((Root + "/pipe").c_str(), 0600), 0);
    int s = BindSocketAt(Root + "/socket");
    ASSERT_GE(s, 0);
    // Closing the descriptor leaves the socket's file in the directory, so the scan still meets
    // it.
    close(s);

    ASSERT_EQ(Scan(Root), ScanOutcome::Done);
    SortCatalogue();
    ASSERT_EQ(Listed(), (std::vector<std::string>{".profile", "link.txt", "plain.txt"}));
    // The link's own size would be 9, the length of "plain.txt"; 10 can come only from the file it
    // points to.
    EXPECT_EQ(Catalogue.Sizes[2], 10) << "a link is listed with its file's size";
}

TEST_F(CatalogueTest, KeepsWholeLongNamesAndLargeSizes) {
    std::string longName(255, 'n');
    MakeFile(longName);
    // The literal is split because "e" is a hex digit and would otherwise be read as part of \xA9.
    std::string utf8Name = "Donn\xC3\xA9" "es.txt";
    MakeFile(utf8Name);
    int fd = open((Root + "/BIG.DAT").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // 5 << 30 is 5368709120, beyond 32 bits, so the shift has to start from an int64_t.
    ASSERT_EQ(ftruncate(fd, int64_t{5} << 30), 0);  // sparse: no disk used
    close(fd);

    ASSERT_EQ(Scan(Root), ScanOutcome::Done);
    SortCatalogue();
    ASSERT_EQ(Listed(), (std::vector<std::string>{"BIG.DAT", utf8Name, longName}));
    EXPECT_EQ(Catalogue.Sizes[1], int64_t{5} << 30);
}

TEST_F(CatalogueTest, SortsBytewiseWithEachSizeKeptBesideItsName) {
    MakeFile("B.TXT", 1);
    MakeFile("AB.TXT", 2);
    MakeFile("A.TXT", 3);
    MakeFile("A1.TXT", 4);
    MakeFile("a.txt", 5);
    MakeFile("A", 6);
    ASSERT_EQ(Scan(Root), ScanOutcome::Done);
    SortCatalogue();
    // A name sorts before a longer one it begins, then by byte value: "." (0x2E), "1" (0x31), "B"
    // (0x42), with lower case after upper.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"A", "A.TXT", "A1.TXT", "AB.TXT", "B.TXT", "a.txt"}));
    std::vector<int64_t> sizes(Catalogue.Sizes + 1, Catalogue.Sizes + 1 + Catalogue.Count);
    EXPECT_EQ(sizes, (std::vector<int64_t>{6, 3, 4, 2, 1, 5}));
    SortCatalogue();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"A", "A.TXT", "A1.TXT", "AB.TXT", "B.TXT", "a.txt"}));
}

TEST_F(CatalogueTest, TakesAtMostEightHundredFiles) {
    // Exactly at the limit, one over it, and far over it.
    for (int files : {800, 801, 1000}) {
        ASSERT_EQ(Dir.Remove(Root), "");
        fs::create_directory(Root);
        for (int i = 0; i < files; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%d", i);
            MakeFile(name, 0);
        }
        MakeFile("SKIP.EXE", 0);  // excluded files do not count against the limit
        int before = OpenDescriptors();
        // The outcome is Done even when files were left out, so it does not tell that the list was
        // cut.
        ASSERT_EQ(Scan(Root), ScanOutcome::Done);
        EXPECT_EQ(Catalogue.Count, 800) << files << " files";
        EXPECT_EQ(OpenDescriptors(), before) << "a scan cut short gives its directory back";
        SortCatalogue();
        // Strictly less also rules out a name listed twice. Which 800 names were kept is not
        // checked, since that depends on the directory's own order.
        for (int k = 2; k <= Catalogue.Count; ++k)
            ASSERT_LT(CompareBytes(View(Catalogue.Names[k - 1]), View(Catalogue.Names[k])), 0);
    }
}

TEST_F(CatalogueTest, AnEmptyDirectoryGivesNoEntries) {
    MakeFile("A.TXT");
    ASSERT_EQ(Scan(Root), ScanOutcome::Done);
    // One entry must be there first, or the zero below would not show that the scan cleared it.
    ASSERT_EQ(Catalogue.Count, 1);
    fs::create_directory(Root + "/empty");
    fs::create_directory(Root + "/empty/only-a-directory");
    EXPECT_EQ(Scan(Root + "/empty"), ScanOutcome::Done);
    EXPECT_EQ(Catalogue.Count, 0);
}

TEST_F(CatalogueTest, AMissingDirectoryLeavesTheEntriesAsTheyWere) {
    MakeFile("B.TXT", 7);
    MakeFile("A.TXT", 9);
    ASSERT_EQ(Scan(Root), ScanOutcome::Done);
    SortCatalogue();
    // An absent name, a file where a directory is needed, and an absent parent.
    for (std::string missing : {Root + "/nothing-here", Root + "/A.TXT", Root + "/nothing/deeper"}) {
        EXPECT_EQ(Scan(missing), ScanOutcome::PathNotFound) << missing;
        // The search path is replaced even though the entries are kept.
        EXPECT_EQ(View(Catalogue.SearchPath), missing + "/*.*") << "the path that was not found";
        EXPECT_EQ(Listed(), (std::vector<std::string>{"A.TXT", "B.TXT"}));
        EXPECT_EQ(Catalogue.Sizes[1], 9);
        EXPECT_EQ(Catalogue.Sizes[2], 7);
    }
}

TEST_F(CatalogueTest, AnyOtherFailureOfTheSearchGivesNoEntries) {
    MakeFile("A.TXT");
    ASSERT_EQ(Scan(Root), ScanOutcome::Done);
    ASSERT_EQ(Catalogue.Count, 1);
    // No descriptor left for the directory: a failure that binds root too.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free number, and the limit is one above the highest number allowed.
    // With 0 to 5 open it gives 6, and a limit of 6 lets nothing more open.
    int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    ScanOutcome outcome = Scan(Root);
    // Restored before the checks, so that nothing after the scan runs short of descriptors.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(outcome, ScanOutcome::Done);
    EXPECT_EQ(Catalogue.Count, 0);
}

TEST_F(CatalogueTest, TheDirectoryGetsItsSlashAndTheSearchPathIsFull) {
    MakeFile("A.TXT");
    ASSERT_EQ(Scan(Root), ScanOutcome::Done);
    EXPECT_EQ(View(Directory), Root + "/");
    EXPECT_EQ(View(Catalogue.SearchPath), Root + "/*.*");

    ASSERT_EQ(Scan(Root + "/"), ScanOutcome::Done);
    EXPECT_EQ(View(Directory), Root + "/") << "no second slash";

    // The empty directory stays empty and lists the current directory;
    // a relative one is expanded from it.
    fs::create_directory(Root + "/sub");
    MakeFile("sub/S.TXT");
    // The current directory belongs to the whole process. The checks up to its restoring are
    // EXPECTs, so a failed one still gets there.
    fs::path saved = fs::current_path();
    fs::current_path(Root);
    EXPECT_EQ(Scan(""), ScanOutcome::Done);
    EXPECT_EQ(View(Directory), "");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"A.TXT"}));
    EXPECT_EQ(Scan("sub"), ScanOutcome::Done);
    EXPECT_EQ(View(Directory), "sub/");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"S.TXT"}));
    // Directory keeps the relative "sub/"; the search path alone is expanded, from the current
    // directory with links resolved.
    EXPECT_EQ(View(Catalogue.SearchPath), fs::canonical(Root).string() + "/sub/*.*");
    // The ".." is folded away in the search path, not kept as "sub/../".
    EXPECT_EQ(Scan("sub/.."), ScanOutcome::Done);
    EXPECT_EQ(View(Catalogue.SearchPath), fs::canonical(Root).string() + "/*.*");
    fs::current_path(saved);
}

}  // namespace
