#include "fileio/HandleFiles.h"
#include "platform/files/HostDirectory.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

PathString P(const std::string& s) {
    PathString p;
    Assign(p, s);
    return p;
}

struct HandleFiles : ::testing::Test {
    TempDir Work;
    HostDirectory Dir{};
    void SetUp() override { ASSERT_EQ(OpenDirectory(Work.Path(), Dir), 0); }
    void TearDown() override { CloseDirectory(Dir); }
    // An output made as the programs make theirs: new in its directory, as a handle.
    int Create(const char* name) {
        int descriptor = -1;
        return CreateFileAt(Dir, name, NewFilePermissions, descriptor) == 0 ? HandleOfDescriptor(descriptor) : -1;
    }
};

TEST_F(HandleFiles, CreateMakesANewWriteOnlyFileAndNeverTakesAnExistingOne) {
    int h = Create("new.txt");
    ASSERT_GE(h, 1);
    char c;
    EXPECT_EQ(HandleRead(h, 1, &c), -5) << "write-only: access denied";
    EXPECT_EQ(HandleWrite(h, 3, "abc"), 3);
    EXPECT_TRUE(HandleClose(h));
    EXPECT_FALSE(HandleClose(h)) << "a second close fails";
    EXPECT_LT(Create("new.txt"), 0);
    EXPECT_EQ(ReadFileBytes(Work / "new.txt"), "abc") << "an existing file is never emptied";
    ASSERT_EQ(symlink((Work / "elsewhere").c_str(), (Work / "planted").c_str()), 0);
    EXPECT_LT(Create("planted"), 0);
    EXPECT_FALSE(FileExists(Work / "elsewhere")) << "a symlink is never followed";
}

TEST_F(HandleFiles, ReadsSizesAndPositions) {
    WriteFileBytes(Work / "f", std::string(70000, 'x'));
    WriteFileBytes(Work / "small", std::string(100, 'y'));
    WriteFileBytes(Work / "empty", "");
    PathString path = P(Work / "f");
    int h = OpenForRead(path);
    ASSERT_GE(h, 1);
    EXPECT_EQ(View(path), Work / "f") << "the caller's path is untouched";
    static char buf[HandleCountMax];
    EXPECT_EQ(HandleRead(h, 10, buf), 10);
    EXPECT_EQ(HandleSizeNow(h), 70000);
    int64_t at = 0;
    EXPECT_TRUE(HandleSeek(h, 1, 0, at));
    EXPECT_EQ(at, 10) << "the size now moves nothing";
    EXPECT_TRUE(HandleSeek(h, 2, 0, at));
    EXPECT_EQ(at, 70000);
    EXPECT_TRUE(HandleSeek(h, 0, 0, at));
    EXPECT_EQ(at, 0);
    EXPECT_EQ(HandleRead(h, HandleCountMax, buf), HandleCountMax) << "back at the start after the seek";
    EXPECT_EQ(HandleRead(h, 0, buf), 0);
    EXPECT_LT(HandleRead(h, -1, buf), 0);
    EXPECT_LT(HandleRead(h, 32768, buf), 0);
    EXPECT_EQ(HandleReadFull(h, HandleCountMax, buf), HandleCountMax);
    EXPECT_EQ(HandleReadFull(h, HandleCountMax, buf), 70000 - 2 * HandleCountMax);
    HandleClose(h);

    h = OpenForRead(P(Work / "small"));
    EXPECT_EQ(HandleRead(h, HandleCountMax, buf), 100);
    EXPECT_EQ(HandleRead(h, HandleCountMax, buf), 0);
    HandleClose(h);
    h = OpenForRead(P(Work / "empty"));
    EXPECT_EQ(HandleSizeNow(h), 0);
    HandleClose(h);

    int64_t position = 0;
    EXPECT_FALSE(HandleSeek(h, 0, 0, position)) << "a closed handle";
    EXPECT_EQ(position, 6);
    EXPECT_EQ(HandleRead(h, 1, buf), -6);
    EXPECT_EQ(HandleSizeNow(h), -6);
}

TEST_F(HandleFiles, OpenRefusesWhatIsNotARegularFile) {
    mkdir((Work / "dir").c_str(), 0755);
    mkfifo((Work / "fifo").c_str(), 0644);
    for (std::string p : {Work / "dir", Work / "fifo", std::string("/dev/null"), Work / "missing", std::string()})
        EXPECT_LT(OpenForRead(P(p)), 0) << p;
    PathString cut = P(Work / "f");
    cut.Overflow = true;  // a path that did not fit is never opened cut
    WriteFileBytes(Work / "f", "x");
    EXPECT_LT(OpenForRead(cut), 0);
}

}  // namespace
