/*
 * Runs ConvertPass five times in one process, two successes around three failures, and checks the
 * returned outcome against a table. One Pass object serves every case, so whatever a failed run
 * left in it meets the next one. The files are read only after the last case, which shows that no
 * later run disturbed an earlier output.
 */
#include "pass/ConvertPass.h"
#include "platform/terminal/Console.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// A pass run in the test's own process: its end is a value, and the
// program goes on after a failure as after a success.
TEST(PassOutcome, EachEndIsAValueAndTheFilesStayAsTheyWere) {
    ConsoleStartInMemory();  // no meter
    TempDir work;
    WriteFileBytes(work / "in.txt", "some Text\n");
    mkdir((work / "dir").c_str(), 0755);
    struct {
        const char* Label;
        std::string Input, Output;
        PassEnd End;
        // The errno value expected beside End, 0 for a conversion that succeeds.
        int HostError;
    } cases[] = {
        {"converted", work / "in.txt", work / "out.txt", PassEnd::Done, 0},
        {"no input", work / "missing.txt", work / "out2.txt", PassEnd::NotFound, ENOENT},
        {"output a directory", work / "in.txt", work / "dir", PassEnd::OpenFailed, EISDIR},
        {"no output name", work / "in.txt", "", PassEnd::OpenFailed, ENOENT},
        {"again, after the failures", work / "in.txt", work / "out3.txt", PassEnd::Done, 0},
    };
    static Pass pass;
    static PathString input, output;
    for (auto& c : cases) {
        Assign(input, c.Input);
        Assign(output, c.Output);
        // Taken after both Assign calls, so the views describe this case's names and not the
        // previous ones.
        pass.InputPath = ViewOf(input);
        pass.OutputName = ViewOf(output);
        pass.CaseMode = 'U';
        pass.Conversion = {};
        pass.Source = {SourceKind::NamedFile, false, false};
        pass.Commit = {CommitKind::Now, nullptr};
        // Set again for each case, as are the fields above, because the pass object outlives the
        // iteration.
        pass.WordStart = 1;
        PassOutcome outcome = ConvertPass(pass);
        EXPECT_EQ(outcome.End, c.End) << c.Label;
        EXPECT_EQ(outcome.HostError, c.HostError) << c.Label;
        // Both handles must read 0 after a failure too, not just after Done.
        EXPECT_EQ(pass.InHandle, 0) << c.Label;
        EXPECT_EQ(pass.OutHandle, 0) << c.Label;
        struct stat st;
        EXPECT_NE(stat((work / "!0!1!2!3").c_str(), &st), 0) << c.Label << ": the scratch file stayed";
    }
    EXPECT_EQ(ReadFileBytes(work / "out.txt"), "SOME TEXT\n");
    EXPECT_EQ(ReadFileBytes(work / "out3.txt"), "SOME TEXT\n");
    EXPECT_EQ(ReadFileBytes(work / "in.txt"), "some Text\n");
    // A missing input must not leave an empty output behind.
    EXPECT_NE(access((work / "out2.txt").c_str(), F_OK), 0);
}

}  // namespace
