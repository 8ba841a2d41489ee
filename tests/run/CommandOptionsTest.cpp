#include "run/CommandOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Joined(const std::vector<const char*>& words) {
    std::string shown;
    for (const char* w : words) shown += std::string(" ") + w;
    return shown;
}

// args read as a program's command line would be; argv keeps the words
// as the reading left them, the program's name first and a null last.
CommandOptions Read(const std::vector<const char*>& args, std::vector<const char*>& argv) {
    argv = {"prog"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(nullptr);
    return ReadCommandOptions(static_cast<int>(argv.size()) - 1, argv.data());
}

// Options anywhere before "--", moved to the front in their order, the
// parameters after them in theirs.
TEST(CommandOptions, AnywhereBeforeTheEndOfThem) {
    struct {
        std::vector<const char*> Args;  // after the program's name
        std::vector<const char*> After; // argv[1...] once read
        int Taken;
        bool Utf8, InPlace, Ended, Help, Version;
    } cases[] = {
        {{"u", "a.txt"}, {"u", "a.txt"}, 0, false, false, false, false, false},
        {{"--utf8", "u", "a.txt"}, {"--utf8", "u", "a.txt"}, 1, true, false, false, false, false},
        {{"u", "-8", "a.txt"}, {"-8", "u", "a.txt"}, 1, true, false, false, false, false},
        {{"u", "a.txt", "--utf8"}, {"--utf8", "u", "a.txt"}, 1, true, false, false, false, false},
        {{"u", "a", "-i", "b", "-8", "c"}, {"-i", "-8", "u", "a", "b", "c"}, 2, true, true, false, false, false},
        {{"-i8", "u"}, {"-i8", "u"}, 1, true, true, false, false, false},
        {{"-8", "-i", "-8", "u"}, {"-8", "-i", "-8", "u"}, 3, true, true, false, false, false},
        // "--" ends them: it goes to the front too, the words after it stay.
        {{"u", "-8", "--", "-8", "a"}, {"-8", "--", "u", "-8", "a"}, 2, true, false, true, false, false},
        {{"-i", "u", "--", "-x", "--"}, {"-i", "--", "u", "-x", "--"}, 2, false, true, true, false, false},
        {{"--", "--utf8"}, {"--", "--utf8"}, 1, false, false, true, false, false},
        // "-" alone is standard input or output, a parameter.
        {{"u", "-", "-8", "-"}, {"-8", "u", "-", "-"}, 1, true, false, false, false, false},
        {{"--help"}, {"--help"}, 1, false, false, false, true, false},
        {{"u", "a.txt", "-h"}, {"-h", "u", "a.txt"}, 1, false, false, false, true, false},
        {{"-i", "--help"}, {"-i", "--help"}, 2, false, true, false, true, false},
        {{"a", "--version"}, {"--version", "a"}, 1, false, false, false, false, true},
        {{"--", "-h"}, {"--", "-h"}, 1, false, false, true, false, false},
        {{}, {}, 0, false, false, false, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(Joined(c.Args));
        std::vector<const char*> argv;
        CommandOptions o = Read(c.Args, argv);
        EXPECT_EQ(Joined(std::vector<const char*>(argv.begin() + 1, argv.end() - 1)), Joined(c.After));
        EXPECT_EQ(o.Taken, c.Taken);
        EXPECT_EQ(o.Utf8, c.Utf8);
        EXPECT_EQ(o.InPlace, c.InPlace);
        EXPECT_EQ(o.Ended, c.Ended);
        EXPECT_EQ(o.Help, c.Help);
        EXPECT_EQ(o.Version, c.Version);
        EXPECT_EQ(o.Unknown, "");
    }
}

// The first word that is no option stops the reading and is named; a
// letter among known ones is named alone.
TEST(CommandOptions, NameTheFirstUnknownOne) {
    struct {
        std::vector<const char*> Args;
        std::string Unknown;
        char Letter;
    } cases[] = {
        {{"-z", "u", "a.txt"}, "-z", 'z'},
        {{"u", "a.txt", "--zz"}, "--zz", '\0'},
        {{"-8z", "u"}, "-8z", 'z'},
        {{"--utf8=yes", "u"}, "--utf8=yes", '\0'},
        {{"--utf", "u"}, "--utf", '\0'},
        {{"--Help"}, "--Help", '\0'},
        {{"u", "-v", "--help"}, "-v", 'v'},
        {{"u", "---"}, "---", '\0'},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(Joined(c.Args));
        std::vector<const char*> argv;
        CommandOptions o = Read(c.Args, argv);
        EXPECT_EQ(o.Unknown, c.Unknown);
        EXPECT_EQ(o.UnknownLetter, c.Letter);
        EXPECT_FALSE(o.WantsValue);
        EXPECT_FALSE(o.Help);
    }
}

// --full and --lang=LANG read the text as UTF-8 too; a language without
// rules of its own is kept as given, for the run to refuse.
TEST(CommandOptions, FullMappingsAndTheirLanguages) {
    struct {
        std::vector<const char*> Args;
        int Taken;
        bool Utf8, Full;
        char Language;
    } cases[] = {
        {{"--full", "u"}, 1, true, true, 0},
        {{"--lang=tr", "u"}, 1, true, true, 'T'},
        {{"-8", "--lang=az", "-i", "u"}, 3, true, true, 'T'},
        {{"--lang=de", "u"}, 1, true, true, '?'},
        {{"--lang=", "u"}, 1, true, true, '?'},
        {{"--lang", "tr", "u"}, 2, true, true, 'T'},  // the value as the next word
        {{"u", "--full"}, 1, true, true, 0},          // after the mode too
    };
    for (auto& c : cases) {
        std::vector<const char*> argv;
        CommandOptions o = Read(c.Args, argv);
        EXPECT_EQ(o.Taken, c.Taken) << c.Args[0];
        EXPECT_EQ(o.Utf8, c.Utf8) << c.Args[0];
        EXPECT_EQ(o.Full, c.Full) << c.Args[0];
        EXPECT_EQ(o.Language, c.Language) << c.Args[0];
    }
}

}  // namespace
