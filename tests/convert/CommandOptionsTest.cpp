/*
 * Runs ReadCommandOptions over tables of command lines and compares the fields of the result with
 * the expected ones. Each row holds only the words after the program's name; the loops put a name
 * in front and a null behind to build an argv like the one main receives. Rows share no state, so
 * one can be added or moved freely.
 */
#include "convert/CommandOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The options before the mode, in any order; --help, -h and --version only
// as the one parameter after them.
TEST(CommandOptions, TakeWhatComesBeforeTheModeOnly) {
    struct {
        std::vector<const char*> Args;  // after the program's name
        // How many words were used up as options, repeats and a closing "--" included: "-8 -i -8
        // u" gives 3. A recognized --help or --version is not counted, so "-8 --version" gives 1.
        int Taken;
        // Ended is set by "--" alone. After "--" or -i, a help word sets no flag and stays
        // uncounted.
        bool Utf8, InPlace, Ended, Help, Version;
    } cases[] = {
        {{"u", "a.txt"}, 0, false, false, false, false, false},
        {{"--utf8", "u", "a.txt"}, 1, true, false, false, false, false},
        {{"-8", "-i", "-8", "u"}, 3, true, true, false, false, false},
        {{"-i", "--utf8", "--", "-8", "a"}, 3, true, true, true, false, false},
        {{"--", "--utf8"}, 1, false, false, true, false, false},
        {{"u", "-8", "a.txt"}, 0, false, false, false, false, false},
        {{"-8u", "a.txt"}, 0, false, false, false, false, false},
        {{"--help"}, 0, false, false, false, true, false},
        {{"-h"}, 0, false, false, false, true, false},
        {{"-8", "--version"}, 1, true, false, false, false, true},
        {{"--help", "a.txt"}, 0, false, false, false, false, false},
        {{"--", "-h"}, 1, false, false, true, false, false},
        {{"-i", "--help"}, 1, false, true, false, false, false},
        {{}, 0, false, false, false, false, false},
    };
    for (auto& c : cases) {
        std::vector<const char*> argv = {"prog"};
        std::string shown;
        for (const char* a : c.Args) {
            argv.push_back(a);
            shown += std::string(" ") + a;
        }
        SCOPED_TRACE(shown);
        // The null is not part of the count: "u a.txt" makes four entries and a count of 3, the
        // empty row a count of 1.
        argv.push_back(nullptr);
        CommandOptions o = ReadCommandOptions(static_cast<int>(argv.size()) - 1, argv.data());
        EXPECT_EQ(o.Taken, c.Taken);
        EXPECT_EQ(o.Utf8, c.Utf8);
        EXPECT_EQ(o.InPlace, c.InPlace);
        EXPECT_EQ(o.Ended, c.Ended);
        EXPECT_EQ(o.Help, c.Help);
        EXPECT_EQ(o.Version, c.Version);
    }
}

// --full and --lang=LANG read the text as UTF-8 too; a language without
// rules of its own is kept as given, for the run to refuse.
TEST(CommandOptions, FullMappingsAndTheirLanguages) {
    struct {
        std::vector<const char*> Args;
        int Taken;
        bool Utf8, Full;
        // 0 when no language was given, 'T' for both tr and az, '?' for any other row's value, the
        // empty one included.
        char Language;
    } cases[] = {
        {{"--full", "u"}, 1, true, true, 0},
        {{"--lang=tr", "u"}, 1, true, true, 'T'},
        {{"-8", "--lang=az", "-i", "u"}, 3, true, true, 'T'},
        {{"--lang=de", "u"}, 1, true, true, '?'},
        {{"--lang=", "u"}, 1, true, true, '?'},
        {{"--lang", "tr", "u"}, 0, false, false, 0},  // one word, as --lang=tr
        {{"u", "--full"}, 0, false, false, 0},
    };
    for (auto& c : cases) {
        std::vector<const char*> argv = {"prog"};
        for (const char* a : c.Args) argv.push_back(a);
        argv.push_back(nullptr);
        CommandOptions o = ReadCommandOptions(static_cast<int>(argv.size()) - 1, argv.data());
        // Args[0] labels a failure, so a row here needs at least one word.
        EXPECT_EQ(o.Taken, c.Taken) << c.Args[0];
        EXPECT_EQ(o.Utf8, c.Utf8) << c.Args[0];
        EXPECT_EQ(o.Full, c.Full) << c.Args[0];
        EXPECT_EQ(o.Language, c.Language) << c.Args[0];
    }
}

}  // namespace
