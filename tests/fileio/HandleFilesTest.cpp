/*
 * Checks the handle layer against real files, symlinks, FIFOs and a pipe, with results read as a
 * count when zero or more and a negated error code below zero. The fixture opens a fresh temporary
 * directory for each of its tests; new files are made through that open directory, while reading
 * goes by full path. The tests run as sequences on one handle, so each expected count depends on
 * the position the calls before it left.
 */
#include "fileio/HandleFiles.h"
#include "platform/files/HostDirectory.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

namespace {

PathString P(const std::string& s) {
    PathString p;
    Assign(p, s);
    return p;
}

struct HandleFiles : ::testing::Test {
    TempDir Work;
    // The empty initialiser matters because TearDown runs even when the assertion in SetUp fails,
    // and then closes whatever Dir holds. It also closes Dir before Work is destroyed.
    HostDirectory Dir{};
    void SetUp() override { ASSERT_EQ(OpenDirectory(Work.Path(), Dir), 0); }
    void TearDown() override { CloseDirectory(Dir); }
    // An output made as the programs make theirs: new in its directory, as a handle.
    int Create(const char* name) {
        int descriptor = -1;
        // The descriptor is turned into a handle only on success; a failure of any kind becomes
        // -1, which the tests tell from a handle by its being below 1.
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
    // The link dangles on purpose: a create that followed it would succeed and leave a file at its
    // target.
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
    // The second argument picks the origin: 0 the start, 1 the current position, 2 the end. With
    // offset 0, origin 1 just reports the position, here 10 after the first read.
    EXPECT_TRUE(HandleSeek(h, 1, 0, at));
    EXPECT_EQ(at, 10) << "the size now moves nothing";
    EXPECT_TRUE(HandleSeek(h, 2, 0, at));
    EXPECT_EQ(at, 70000);
    EXPECT_TRUE(HandleSeek(h, 0, 0, at));
    EXPECT_EQ(at, 0);
    EXPECT_EQ(HandleRead(h, HandleCountMax, buf), HandleCountMax) << "back at the start after the seek";
    EXPECT_EQ(HandleRead(h, 0, buf), 0);
    // Refused counts must leave the position alone, since the remainder expected below allows for
    // two full reads and nothing else.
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

    // No handle has been opened since the close, so the old number still names nothing. The seek
    // hands back its error code as a positive 6 in position, where the reads return -6.
    int64_t position = 0;
    EXPECT_FALSE(HandleSeek(h, 0, 0, position)) << "a closed handle";
    EXPECT_EQ(position, 6);
    EXPECT_EQ(HandleRead(h, 1, buf), -6);
    EXPECT_EQ(HandleSizeNow(h), -6);
}

TEST_F(HandleFiles, OpenRefusesWhatIsNotARegularFile) {
    mkdir((Work / "dir").c_str(), 0755);
    // Nobody writes to this FIFO, so an open that waited for a writer would hang the test instead
    // of failing it.
    mkfifo((Work / "fifo").c_str(), 0644);
    for (std::string p : {Work / "dir", Work / "fifo", std::string("/dev/null"), Work / "missing", std::string()})
        EXPECT_LT(OpenForRead(P(p)), 0) << p;
    PathString cut = P(Work / "f");
    cut.Overflow = true;  // a path that did not fit is never opened cut
    // The file does exist under this path, so only the Overflow flag can cause the refusal.
    WriteFileBytes(Work / "f", "x");
    EXPECT_LT(OpenForRead(cut), 0);
}

}  // namespace

namespace {

// A pipe gives what was written per read, so a whole read of pieces comes
// back short again and again, ending inside one piece and going on from
// there; a read taken once stops at what came. Every byte lands in order,
// each piece filled before the next.
TEST(HandlePieces, PipeReadsFillEachPieceInOrder) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string text;
    for (int i = 0; text.size() < 60000; ++i) text += "piece " + std::to_string(i) + "\n";
    text.resize(60000);
    static char a[HandleCountMax], b[5], c[HandleCountMax];
    HandlePiece pieces[] = {{a, HandleCountMax}, {b, 5}, {c, HandleCountMax}};
    int handle = HandleOfDescriptor(ends[0]);
    ASSERT_EQ(write(ends[1], text.data(), 997), 997);
    EXPECT_EQ(HandleReadPieces(handle, pieces, 3, false), 997) << "once: what one read gives";
    // A pipe holds a limited amount, so the rest is written from a second thread while this one
    // reads. The last write is short: 60 pieces of 997 make 59820, leaving 180 bytes.
    std::thread writer([&] {
        for (size_t at = 997; at < text.size(); at += 997)
            if (write(ends[1], text.data() + at, std::min<size_t>(997, text.size() - at)) < 0) break;
        // Without this close the whole read would wait forever, as the last piece is never filled
        // and only the end of the pipe stops it.
        close(ends[1]);
    });
    int whole = HandleReadPieces(handle, pieces, 3, true);
    writer.join();
    ASSERT_EQ(whole, 60000 - 997) << "to the pipe's end, every piece but the last full";
    std::string got = std::string(a, HandleCountMax) + std::string(b, 5) +
                      std::string(c, static_cast<size_t>(whole - HandleCountMax - 5));
    // The single read put the first 997 bytes into a, and the whole read began again at the start
    // of a, so those bytes are no longer there to compare.
    EXPECT_TRUE(got == text.substr(997));
    EXPECT_EQ(HandleReadPieces(handle, pieces, 3, true), 0) << "the end";
    HandleClose(handle);
}

}  // namespace
