// The calls that keep a sparse source's holes (lseek with SEEK_HOLE and
// SEEK_DATA, the seeks past a hole, ftruncate) failing in turn: every run
// leaves the files as they were, says which side failed, or converts whole.
#include "faults/FaultHarness.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr off_t MiB = 1 << 20;

// Holes at the start, between two words and at the end.
void MakeSparse(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Growing the empty file to 3 MiB allocates no data, so whatever the two writes below leave
    // untouched stays a hole.
    ASSERT_EQ(ftruncate(fd, 3 * MiB), 0);
    std::string first = SampleText(8000) + "hello";
    // The offset is counted back from 1 MiB, so "hello" ends exactly where the middle hole begins
    // and "world" starts exactly where it ends, at 2 MiB.
    ASSERT_EQ(pwrite(fd, first.data(), first.size(), MiB - static_cast<off_t>(first.size())),
              static_cast<ssize_t>(first.size()));
    ASSERT_EQ(pwrite(fd, "world DON'T", 11, 2 * MiB), 11);
    close(fd);
}

const std::vector<Scenario>& SparseScenarios() {
    static const std::vector<Scenario> All = {
        {"InPlace", CASECONV_PATH, {"m", "s.img"}, 'M', "s.img", "s.img", {}, {{"s.img", "", 0640}}},
        {"NewCopy", MIXCASE_PATH, {"sub/s.img"}, 'M', "sub/s.img", "s.img", {"sub"}, {{"sub/s.img", "", 0644}}},
        {"ThirdParameter", CASECONV_PATH, {"u", "s.img", "out/x.img"}, 'U', "s.img", "out/x.img", {"out"},
         {{"s.img", "", 0644}, {"out/x.img", "the old text of x", 0600}}},
    };
    return All;
}

TEST(SparseFaults, EveryHoleCallFailingInTurnFailsThePassTheUsualWay) {
    SKIP_UNLESS_STRACE();
    for (const Scenario& s : SparseScenarios()) {
        for (const char* call : {"lseek", "ftruncate"}) {
            // Round n fails only the nth such call. The loop has no count of its own: it ends at
            // the first n the program never reaches, which is the run left unharmed.
            for (int n = 1;; ++n) {
                ASSERT_LT(n, 100) << "injections do not come to an end";
                PlantedWork planted(s);
                const std::string& work = planted.Path;
                // Fills the empty source just planted, and must come before the snapshot, which
                // would otherwise report it as a change.
                MakeSparse(work + "/" + s.Source);
                struct stat st;
                ASSERT_EQ(stat((work + "/" + s.Source).c_str(), &st), 0);
                // st_blocks counts units of 512 bytes, so a file without holes would take at least
                // 6144 of them.
                SKIP_UNLESS(st.st_blocks * 512 < 3 * MiB, "the temporary directory's file system keeps no holes");
                Snapshot before = TakeSnapshot(work);
                std::string trace = planted.Dir / "trace";
                std::string inject = std::string("inject=") + call + ":error=EIO:when=" + std::to_string(n);
                FaultRun run = RunOf(s, work, StracePrefix(trace, TracedPaths(s, work), {inject}));
                Outcome o = RunFault(run);
                std::string line = InjectedLine(ReadFileBytes(trace), call);
                std::string context = s.Name + ", " + inject + ": " + line;
                EXPECT_EQ(Judge(s, before, TakeSnapshot(work), o), "") << context;
                // No injected line in the trace means the program made fewer than n such calls, so
                // this run must convert whole.
                if (line.empty()) {
                    EXPECT_TRUE(o.Succeeded()) << context << "\n" << o.Result.Out;
                    // Ending at n = 1 would mean that nothing was ever made to fail.
                    EXPECT_GT(n, 1) << "the pass made no such call";
                    break;
                }
                // The trace shows the path behind the descriptor. Even in place this tells the
                // sides apart, as the new text goes to a scratch file of another name.
                bool onInput = line.find("<" + work + "/" + s.Source + ">") != std::string::npos;
                EXPECT_EQ(o.Result.Out, onInput ? "Input file read error\n" : "Output file write error\n") << context;
            }
        }
    }
}

}  // namespace
