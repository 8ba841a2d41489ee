/*
 * Runs the host file calls against real files, a fifo, a symlink and a pipe, and checks both
 * halves of each result: the value and the error number. The fixture opens a fresh work directory
 * before a test; outputs are created relative to it, while inputs go through a full path held in a
 * PathString. The pipe test needs no directory: it wraps a raw descriptor as a handle and has a
 * second thread feed it.
 */
#include "platform/files/HostDirectory.h"
#include "platform/files/HostFiles.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

PathString P(const std::string& s) {
    PathString p;
    Assign(p, s);
    return p;
}

struct HostFiles : ::testing::Test {
    TempDir Work;
    HostDirectory Dir{};
    void SetUp() override { ASSERT_EQ(OpenDirectory(Work.Path(), Dir), 0); }
    void TearDown() override { CloseDirectory(Dir); }
    // An output made as the programs make theirs: new in its directory, as a handle.
    int Create(const char* name) {
        // Stays -1 unless the create succeeds. The error number is dropped here, so callers can
        // tell a refusal only by a negative result.
        int descriptor = -1;
        return CreateFileAt(Dir, name, NewFilePermissions, descriptor) == 0 ? HostHandleOf(descriptor) : -1;
    }
};

TEST_F(HostFiles, CreateMakesANewWriteOnlyFileAndNeverTakesAnExistingOne) {
    int h = Create("new.txt");
    ASSERT_GE(h, 1);
    char c;
    EXPECT_EQ(HostRead(h, &c, 1).Error, EBADF) << "write-only";
    HostResult<int> wrote = HostWrite(h, "abc", 3);
    EXPECT_EQ(wrote.Error, 0);
    EXPECT_EQ(wrote.Value, 3);
    EXPECT_EQ(HostClose(h), 0);
    EXPECT_EQ(HostClose(h), EBADF) << "a second close fails";
    EXPECT_LT(Create("new.txt"), 0);
    EXPECT_EQ(ReadFileBytes(Work / "new.txt"), "abc") << "an existing file is never emptied";
    // The link's target does not exist, so a create that followed the link would make "elsewhere",
    // and the last check would see it.
    ASSERT_EQ(symlink((Work / "elsewhere").c_str(), (Work / "planted").c_str()), 0);
    EXPECT_LT(Create("planted"), 0);
    EXPECT_FALSE(FileExists(Work / "elsewhere")) << "a symlink is never followed";
}

// The value of a call that must succeed.
template <typename T>
T Ok(HostResult<T> result) {
    // EXPECT, since a fatal ASSERT cannot stand in a function that returns a value; after a
    // failure the test goes on with whatever Value holds.
    EXPECT_EQ(result.Error, 0);
    return result.Value;
}

TEST_F(HostFiles, ReadsSizesAndPositions) {
    WriteFileBytes(Work / "f", std::string(70000, 'x'));
    WriteFileBytes(Work / "small", std::string(100, 'y'));
    WriteFileBytes(Work / "empty", "");
    PathString path = P(Work / "f");
    int h = Ok(HostOpenForRead(ViewOf(path)));
    ASSERT_GE(h, 1);
    EXPECT_EQ(View(path), Work / "f") << "the caller's path is untouched";
    static char buf[HostCountMax];
    EXPECT_EQ(Ok(HostRead(h, buf, 10)), 10);
    EXPECT_EQ(Ok(HostFileSize(h)), 70000);
    // The second argument is the origin: 0 the start, 1 the current position, 2 the end. Offset 0
    // from the current position thus reports where the handle stands.
    EXPECT_EQ(Ok(HostSeek(h, 1, 0)), 10) << "the size now moves nothing";
    EXPECT_EQ(Ok(HostSeek(h, 2, 0)), 70000);
    EXPECT_EQ(Ok(HostSeek(h, 0, 0)), 0);
    EXPECT_EQ(Ok(HostRead(h, buf, HostCountMax)), HostCountMax) << "back at the start after the seek";
    EXPECT_EQ(Ok(HostRead(h, buf, 0)), 0);
    EXPECT_EQ(HostRead(h, buf, -1).Error, EINVAL);
    EXPECT_EQ(HostRead(h, buf, 32768).Error, EINVAL);
    EXPECT_EQ(Ok(HostReadFull(h, HostCountMax, buf)), HostCountMax);
    // The seek to 0 was followed by two full reads, so this one comes back short. The sum holds
    // only if the zero count and the two refused counts moved nothing.
    EXPECT_EQ(Ok(HostReadFull(h, HostCountMax, buf)), 70000 - 2 * HostCountMax);
    HostClose(h);

    h = Ok(HostOpenForRead(ViewOf(P(Work / "small"))));
    EXPECT_EQ(Ok(HostRead(h, buf, HostCountMax)), 100);
    EXPECT_EQ(Ok(HostRead(h, buf, HostCountMax)), 0);
    HostClose(h);
    h = Ok(HostOpenForRead(ViewOf(P(Work / "empty"))));
    EXPECT_EQ(Ok(HostFileSize(h)), 0);
    HostClose(h);

    EXPECT_EQ(HostSeek(h, 0, 0).Error, EBADF) << "a closed handle";
    EXPECT_EQ(HostRead(h, buf, 1).Error, EBADF);
    EXPECT_EQ(HostFileSize(h).Error, EBADF);
}

TEST_F(HostFiles, OpenRefusesWhatIsNotARegularFile) {
    mkdir((Work / "dir").c_str(), 0755);
    // Nobody opens the fifo for writing, so an open that waited for a writer would hang the test.
    mkfifo((Work / "fifo").c_str(), 0644);
    const struct {
        std::string Path;
        HostError Error;
    } cases[] = {
        {Work / "dir", EISDIR},       {Work / "fifo", NotRegularFile}, {"/dev/null", NotRegularFile},
        {Work / "missing", ENOENT},   {"", ENOENT},
    };
    for (const auto& c : cases) EXPECT_EQ(HostOpenForRead(ViewOf(P(c.Path))).Error, c.Error) << c.Path;
    PathString cut = P(Work / "f");
    cut.Overflow = true;  // a path that did not fit is never opened cut
    // The file exists, so the refusal can only come from the flag and not from a missing file.
    WriteFileBytes(Work / "f", "x");
    EXPECT_EQ(HostOpenForRead(ViewOf(cut)).Error, ENAMETOOLONG);
}

}  // namespace

namespace {

// A pipe gives what was written per read, so a whole read of pieces comes
// back short again and again, ending inside one piece and going on from
// there; a read taken once stops at what came. Every byte lands in order,
// each piece filled before the next.
TEST(HostPieces, PipeReadsFillEachPieceInOrder) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string text;
    for (int i = 0; text.size() < 60000; ++i) text += "piece " + std::to_string(i) + "\n";
    text.resize(60000);
    static char a[HostCountMax], b[5], c[HostCountMax];
    HostPiece pieces[] = {{a, HostCountMax}, {b, 5}, {c, HostCountMax}};
    int handle = HostHandleOf(ends[0]);
    // These bytes wait in the pipe before the writer starts, so the single read neither blocks nor
    // finds more than 997.
    ASSERT_EQ(write(ends[1], text.data(), 997), 997);
    HostResult<int> once = HostReadPiecesFull(handle, pieces, 3, false);
    EXPECT_EQ(once.Error, 0);
    EXPECT_EQ(once.Value, 997) << "once: what one read gives";
    std::thread writer([&] {
        // The last write is shorter: at 59820 only 180 bytes are left.
        for (size_t at = 997; at < text.size(); at += 997)
            if (write(ends[1], text.data() + at, std::min<size_t>(997, text.size() - at)) < 0) break;
        // The full read ends early only at the end of input, which needs the write end closed.
        close(ends[1]);
    });
    HostResult<int> whole = HostReadPiecesFull(handle, pieces, 3, true);
    // Joined before the ASSERTs, since one that returned with the thread still joinable would end
    // the whole program.
    writer.join();
    ASSERT_EQ(whole.Error, 0);
    ASSERT_EQ(whole.Value, 60000 - 997) << "to the pipe's end, every piece but the last full";
    // The second call filled the pieces from their start again, over the first 997 bytes, so the
    // text is compared from 997 on.
    std::string got = std::string(a, HostCountMax) + std::string(b, 5) +
                      std::string(c, static_cast<size_t>(whole.Value - HostCountMax - 5));
    EXPECT_TRUE(got == text.substr(997));
    EXPECT_EQ(HostReadPiecesFull(handle, pieces, 3, true).Value, 0) << "the end";
    HostClose(handle);
}

}  // namespace
