// A signal to the batch leaves the file under way as it was and no scratch
// file behind, however many new texts are in flight.
#include "run/InPlaceBatch.h"
#include "support/SampleTexts.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Entries under the directory whose name starts with the scratch name:
// the batch's new texts in flight. The largest one's size.
long long LargestScratch(const std::string& directory) {
    long long largest = -1;
    for (const std::string& name : ListDirectory(directory)) {
        if (name.rfind(Scratch, 0) != 0) continue;
        struct stat st;
        if (lstat((directory + "/" + name).c_str(), &st) == 0) largest = std::max<long long>(largest, st.st_size);
    }
    return largest;
}

// A signal while the third file's reads are slowed: the files before it
// stay converted, it and those after it stay as they were, no scratch file
// is left, and the program ends by the signal.
TEST_F(InPlaceBatch, SignalLeavesTheFileUnderWayAsItWas) {
    SKIP_UNLESS_STRACE();
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int sig : signals) {
        SCOPED_TRACE(strsignal(sig));
        const std::vector<std::pair<std::string, std::string>> files = {
            {"f0.txt", SampleText(3000)}, {"f1.txt", SampleText(40000)},
            {"f2.txt", SampleText(1000000)}, {"f3.txt", SampleText(3000)}};
        for (auto& [name, text] : files) WriteFileBytes(At(name), text);
        Snapshot expected = TakeSnapshot(Work);
        for (const char* done : {"f0.txt", "f1.txt"}) expected[done].Bytes = Converted(expected[done].Bytes, 'U');

        TempDir traces;
        LogDirectory logs;
        pid_t program = -1;
        Started started =
            StartSlowed({"-i", "u", "f0.txt", "f1.txt", "f2.txt", "f3.txt"}, "f2.txt", "100000", traces, logs, program);
        ASSERT_GT(program, 0);
        // The third file's new text is under way.
        ASSERT_TRUE(WaitUntil([&] { return LargestScratch(Work) >= 2 * 32767; }, 20000));
        kill(program, sig);
        ProgramResult r = WaitForEnd(started);
        EXPECT_EQ(r.Signal, sig) << "status " << r.ExitCode << ", " << r.Err;
        EXPECT_EQ(DescribeChanges(expected, TakeSnapshot(Work)), "");
        EXPECT_EQ(TakeSanitizerLogs(logs.Path()), "");
        for (auto& [name, text] : files) unlink(At(name).c_str());
    }
}

// Several small files in flight, not yet under their names, when the
// signal comes: every scratch file goes and every file keeps its old text.
TEST_F(InPlaceBatch, SignalWithSeveralNewTextsInFlightLeavesNoScratchFile) {
    SKIP_UNLESS_STRACE();
    // One a user sends, and two whose default ends the program though no
    // one asks it to handle them.
    for (int signal : {SIGTERM, SIGUSR1, SIGALRM}) {
        SCOPED_TRACE(signal);
        std::vector<std::string> args = {"-i", "u"};
        for (int i = 0; i < 5; ++i) {
            std::string name = "f";
            name += std::to_string(i);
            name += ".txt";
            WriteFileBytes(At(name), SampleText(2000 + i));
            args.push_back(name);
        }
        Snapshot before = TakeSnapshot(Work);
        TempDir traces;
        LogDirectory logs;
        pid_t program = -1;
        // Held at the last file's first read: the four before it are in flight
        // (its own new text is made once its first block is converted).
        Started started = StartSlowed(args, "f4.txt", "30000000", traces, logs, program);
        ASSERT_GT(program, 0);
        auto inFlight = [&] { return ScratchEntries(Work).size(); };
        ASSERT_TRUE(WaitUntil([&] { return inFlight() == 4; }, 20000)) << "scratch files: " << inFlight();
        kill(program, signal);
        ProgramResult r = WaitForEnd(started);
        EXPECT_EQ(r.Signal, signal) << "status " << r.ExitCode << ", " << r.Err;
        EXPECT_EQ(DescribeChanges(before, TakeSnapshot(Work)), "");
        EXPECT_EQ(TakeSanitizerLogs(logs.Path()), "");
    }
}

}  // namespace
