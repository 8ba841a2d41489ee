// The fixture of the batch form's end-to-end tests: a directory of the
// test's own with the files in w/, the batch run there (under strace where
// a test asks), and a single run of one file to compare the batch with.
#pragma once

#include "faults/FaultHarness.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <sstream>
#include <string>
#include <vector>

inline constexpr long long KiB = 1024;
inline constexpr long long MiB = 1024 * KiB;

inline long long Allocated(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_blocks) * 512 : -1;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// What a single run leaves: `program args... t` from inside a fresh
// directory, on a file made there as the batch's was.
struct SingleResult {
    std::string Bytes;
    long long Allocated = -1;
};

template <typename Make>
SingleResult SingleRun(const char* program, std::vector<std::string> args, Make make) {
    TempDir ref;
    make(ref / "t");
    args.push_back("t");
    FaultRun run;
    run.Program = program;
    run.Args = args;
    run.Directory = ref.Path();
    Outcome o = RunFault(run);
    EXPECT_EQ(o.Result.ExitCode, 0) << "the single run: " << o.Result.Out;
    return {ReadFileBytes(ref / "t"), Allocated(ref / "t")};
}


struct InPlaceBatch : ::testing::Test {
    TempDir Dir;
    std::string Work = RealPath(Dir.Path()) + "/w";  // physical, as strace names the files

    void SetUp() override {
        chmod(Dir.Path().c_str(), 0755);
        ASSERT_EQ(mkdir(Work.c_str(), 0755), 0);
    }
    std::string At(const std::string& name) const { return Work + "/" + name; }

    // The batch started in the background, strace slowing each read of one
    // file by delayUs microseconds; program is the batch's own process.
    Started StartSlowed(const std::vector<std::string>& args, const std::string& file, const std::string& delayUs,
                        const TempDir& traces, const LogDirectory& logs, pid_t& program) {
        FaultRun run;
        run.Args = args;
        run.Directory = Work;
        run.Prefix = StracePrefix(traces / "trace", {At(file)}, {"trace=readv", "inject=readv:delay_enter=" + delayUs});
        run.UnderStrace = true;
        Started started = StartInBackground(run, logs.Path());
        program = TraceeOf(started.Pid, CASECONV_PATH, 5000);
        return started;
    }

    Outcome Batch(const std::vector<std::string>& args, const char* program = CASECONV_PATH,
                  std::vector<std::string> prefix = {}) {
        FaultRun run;
        run.Program = program;
        run.Args = args;
        run.Directory = Work;
        run.UnderStrace = !prefix.empty() && prefix[0] == "strace";
        run.Prefix = std::move(prefix);
        return RunFault(run);
    }
};
