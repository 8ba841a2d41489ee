// A file converted in place whose text is already as the mode makes it is
// left exactly as it is, in the batch and in a single run: never opened for
// writing (a watcher sees no write, no lease is broken), its inode, times
// and hard links kept. The files beside it that change are still replaced.
#include "faults/FaultHarness.h"
#include "support/ProgramRun.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <string>
#include <vector>

namespace {

struct Stamp {
    ino_t Inode;
    nlink_t Links;
    struct timespec Modified;
    struct timespec Changed;
};

Stamp StampOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return {st.st_ino, st.st_nlink, st.st_mtim, st.st_ctim};
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

struct Form {
    const char* Name;
    std::vector<std::string> Args;
};

TEST(UnchangedFiles, AreNeverOpenedForWritingAndKeepInodeTimesAndLinks) {
    SKIP_UNLESS(HaveTool("inotifywait"), "inotifywait (inotify-tools) is not installed");
    const Form forms[] = {
        {"a batch", {"-i", "u", "same.txt", "lower.txt"}},
        {"a single run", {"u", "same.txt"}},
        {"mixcase's batch", {"-i", "same-mixed.txt"}},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.Name);
        TempDir work;
        TempDir logs;
        const std::string same = "ALREADY UPPER CASE, 123 !\n";
        WriteFileBytes(work / "same.txt", same);
        WriteFileBytes(work / "same-mixed.txt", "Already Mixed Case\n");
        WriteFileBytes(work / "lower.txt", "still lower\n");
        ASSERT_EQ(link((work / "same.txt").c_str(), (work / "same-link.txt").c_str()), 0);
        ASSERT_EQ(link((work / "same-mixed.txt").c_str(), (work / "mixed-link.txt").c_str()), 0);
        const std::string watched = form.Args.back() == "lower.txt" ? form.Args[form.Args.size() - 2] : form.Args.back();
        Stamp before = StampOf(work / watched);

        int watcher = StartBeside({"inotifywait", "-m", "-e", "close_write,close_nowrite", "--format", "%e %f", work.Path()},
                                  logs / "events", logs / "watcher");
        ASSERT_GT(watcher, 0);
        ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(logs / "watcher").find("Watches established") != std::string::npos; },
                              20000))
            << ReadFileBytes(logs / "watcher");

        const char* program = form.Name == std::string("mixcase's batch") ? MIXCASE_PATH : CASECONV_PATH;
        ProgramOptions options;
        options.Directory = work.Path();
        ProgramResult r = RunProgramProcess(program, form.Args, options);
        // Events come in order: once the marker's close is seen, every close
        // the run made has been seen before it.
        WriteFileBytes(work / "marker", "m");
        ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(logs / "events").find("CLOSE_WRITE,CLOSE marker") != std::string::npos; },
                              20000));
        EndBeside(watcher, SIGTERM);
        std::string events = ReadFileBytes(logs / "events");

        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(r.Err, "");
        EXPECT_NE(events.find("CLOSE_NOWRITE,CLOSE " + watched + "\n"), std::string::npos) << "it was read:\n" << events;
        EXPECT_EQ(events.find("CLOSE_WRITE,CLOSE " + watched + "\n"), std::string::npos) << events;
        Stamp after = StampOf(work / watched);
        EXPECT_EQ(after.Inode, before.Inode);
        EXPECT_EQ(after.Links, 2u) << "its hard link kept";
        EXPECT_TRUE(SameTime(after.Modified, before.Modified));
        EXPECT_TRUE(SameTime(after.Changed, before.Changed));
        if (form.Args.back() == "lower.txt") {
            EXPECT_EQ(ReadFileBytes(work / "lower.txt"), "STILL LOWER\n") << "the file beside it converted";
        }
    }
}

}  // namespace
