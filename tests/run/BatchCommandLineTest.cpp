/*
 * Feeds a table of command lines to ReadCommandOptions and then to ParseBatchCommandLine, and
 * compares the result with the batch flag, mode, file range and UTF-8 flag each row expects. The
 * second call needs the options the first one returns and gets the same argument array. No program
 * is started; the test builds argv itself.
 */
#include "run/BatchCommandLine.h"
#include "run/ConversionRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(BatchCommandLine, FindsTheModeAndTheFiles) {
    struct {
        ProgramKind Program;
        std::vector<const char*> Args;  // after the program's name
        bool Batch;
        // Counted with the program's name at 0 and the options as if they stood first: "-i u --
        // -x" counts as "-i -- u -x", so the mode is 3 and the file 4. 0 means no mode.
        int ModeIndex;
        std::string Mode;
        // Caseconv keeps a place for a missing mode, so a lone "-i" gives FirstFile 3, past its
        // argc of 2, with Count 0 and not negative. Mixcase takes no mode: its files follow the
        // options directly.
        int FirstFile, Count;
        bool Utf8 = false;
    } cases[] = {
        {ProgramKind::Caseconv, {"-i", "u", "a", "b"}, true, 2, "u", 3, 2},
        {ProgramKind::Caseconv, {"--in-place", "d", "a"}, true, 2, "d", 3, 1},
        {ProgramKind::Caseconv, {"-i"}, true, 0, "", 3, 0},
        {ProgramKind::Caseconv, {"-i", "u"}, true, 2, "u", 3, 0},
        // The options are read wherever they stand before "--"; after it,
        // and after the mode, every word is a file.
        {ProgramKind::Caseconv, {"-i", "u", "--", "-x"}, true, 3, "u", 4, 1},
        {ProgramKind::Caseconv, {"-i", "u", "--", "--"}, true, 3, "u", 4, 1},
        {ProgramKind::Caseconv, {"-i", "u", "a", "--"}, true, 3, "u", 4, 1},
        {ProgramKind::Caseconv, {"-i", "--", "u", "--"}, true, 3, "u", 4, 1},
        {ProgramKind::Caseconv, {"-i", "-i", "-i"}, true, 0, "", 5, 0},
        {ProgramKind::Caseconv, {"-8", "-i", "u", "a"}, true, 3, "u", 4, 1, true},
        {ProgramKind::Caseconv, {"-i", "--utf8", "u", "-8"}, true, 4, "u", 5, 0, true},
        {ProgramKind::Caseconv, {"-i", "u", "-8", "a"}, true, 3, "u", 4, 1, true},
        {ProgramKind::Caseconv, {"u", "-i", "a"}, true, 2, "u", 3, 1},
        {ProgramKind::Caseconv, {"u", "a", "b", "--in-place"}, true, 2, "u", 3, 2},
        {ProgramKind::Caseconv, {"-8", "u", "-i", "a"}, true, 3, "u", 4, 1, true},
        {ProgramKind::Caseconv, {"u", "a"}, false, 0, "", 0, 0},
        {ProgramKind::Caseconv, {}, false, 0, "", 0, 0},
        {ProgramKind::Mixcase, {"-i"}, true, 0, "", 2, 0},
        {ProgramKind::Mixcase, {"-i", "./-"}, true, 0, "", 2, 1},
        {ProgramKind::Mixcase, {"--in-place", "u", "-i"}, true, 0, "", 3, 1},
        {ProgramKind::Mixcase, {"-i", "-8", "--", "-8"}, true, 0, "", 4, 1, true},
        {ProgramKind::Mixcase, {"a", "-i"}, true, 0, "", 2, 1},
    };
    for (auto& c : cases) {
        std::vector<const char*> argv = {"prog"};
        std::string shown;
        for (const char* a : c.Args) {
            argv.push_back(a);
            shown += std::string(" ") + a;
        }
        SCOPED_TRACE((c.Program == ProgramKind::Caseconv ? "caseconv" : "mixcase") + shown);
        // As in main, a null pointer ends the array and argc leaves it out. It goes in before
        // data() is taken, because a later push could move the array.
        argv.push_back(nullptr);
        int argc = static_cast<int>(argv.size()) - 1;
        CommandOptions options = ReadCommandOptions(argc, argv.data());
        BatchCommandLine line = ParseBatchCommandLine(c.Program, options, argc, argv.data());
        EXPECT_EQ(line.IsBatch, c.Batch);
        EXPECT_EQ(line.ModeIndex, c.ModeIndex);
        EXPECT_EQ(std::string(line.ModeText), c.Mode);
        EXPECT_EQ(line.FirstFile, c.FirstFile);
        EXPECT_EQ(line.FileCount, c.Count);
        EXPECT_EQ(line.Utf8, c.Utf8);
    }
}

}  // namespace
