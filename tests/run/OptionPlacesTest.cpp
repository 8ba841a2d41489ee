// The real programs with their options before, between and after the mode
// and the files: each run converts what it names and leaves no file named
// after an option; an unknown option converts nothing.
#include "faults/FaultHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The files each case starts from. n.txt has two-byte UTF-8 letters, so its result shows whether
// -8 took effect; m.txt is plain ASCII and comes out the same either way; -x is a file whose name
// reads as an option unless "--" or "./" stands before it.
const std::map<std::string, std::string> Start = {
    {"n.txt", "h\xc3\xa9llo w\xc3\xb6rld\n"},
    {"m.txt", "abc def\n"},
    {"-x", "dash\n"},
};
// With -8 the accented letters change too: C3 A9 becomes C3 89 and C3 B6 becomes C3 96.
const std::string NUtf8 = "H\xc3\x89LLO W\xc3\x96RLD\n";
// Without -8 only the ASCII letters change, and the bytes of the accented ones stay as they were.
const std::string NAscii = "H\xc3\xa9LLO W\xc3\xb6RLD\n";

// The whole of standard error for a refused option. In a bundle only the letter at fault is named:
// "-8q" is reported as "-q".
std::string Unknown(const std::string& program, const std::string& option) {
    return program + ": " + option + ": unknown option\nTry '" + program + " --help'.\n";
}

TEST(OptionPlaces, AnywhereBeforeTheEndOfThem) {
    // A case lists only files that end up different from Start. "-i8 d m.txt" lists none because
    // m.txt is in lower case already, and "u n.txt N.TXT -8" lists the new N.TXT alone, as n.txt
    // keeps its text.
    struct {
        const char* Program;
        std::vector<std::string> Args;
        std::map<std::string, std::string> Changed;  // the files that differ afterwards, as they are
        int Status = 0;
        std::string Err = "";
    } cases[] = {
        {CASECONV_PATH, {"-8", "u", "n.txt"}, {{"n.txt", NUtf8}}},
        {CASECONV_PATH, {"u", "-8", "n.txt"}, {{"n.txt", NUtf8}}},
        {CASECONV_PATH, {"u", "n.txt", "--utf8"}, {{"n.txt", NUtf8}}},
        {CASECONV_PATH, {"u", "n.txt"}, {{"n.txt", NAscii}}},
        {CASECONV_PATH, {"u", "n.txt", "N.TXT", "-8"}, {{"N.TXT", NUtf8}}},
        {CASECONV_PATH, {"-i", "u", "n.txt", "-8", "m.txt"}, {{"n.txt", NUtf8}, {"m.txt", "ABC DEF\n"}}},
        {CASECONV_PATH, {"u", "m.txt", "n.txt", "--in-place"}, {{"n.txt", NAscii}, {"m.txt", "ABC DEF\n"}}},
        {CASECONV_PATH, {"u", "-i", "--", "-x", "m.txt"}, {{"-x", "DASH\n"}, {"m.txt", "ABC DEF\n"}}},
        {CASECONV_PATH, {"u", "--", "-x"}, {{"-x", "DASH\n"}}},
        {CASECONV_PATH, {"u", "./-x", "-8"}, {{"-x", "DASH\n"}}},
        {CASECONV_PATH, {"-i8", "d", "m.txt"}, {}},
        {MIXCASE_PATH, {"m.txt", "-8"}, {{"m.txt", "Abc Def\n"}}},
        {MIXCASE_PATH, {"-i", "m.txt", "n.txt", "--utf8"}, {{"n.txt", "H\xc3\xa9llo W\xc3\xb6rld\n"}, {"m.txt", "Abc Def\n"}}},
        {MIXCASE_PATH, {"-x"}, {}, 1, Unknown("mixcase", "-x")},
        {CASECONV_PATH, {"-z", "u", "m.txt"}, {}, 1, Unknown("caseconv", "-z")},
        {CASECONV_PATH, {"u", "m.txt", "-z"}, {}, 1, Unknown("caseconv", "-z")},
        {CASECONV_PATH, {"-i", "u", "m.txt", "--zz"}, {}, 1, Unknown("caseconv", "--zz")},
        {CASECONV_PATH, {"u", "-8q", "m.txt"}, {}, 1, Unknown("caseconv", "-q")},
        {CASECONV_PATH, {"u", "-x"}, {}, 1, Unknown("caseconv", "-x")},
        {MIXCASE_PATH, {"-8", "--lower", "m.txt"}, {}, 1, Unknown("mixcase", "--lower")},
    };
    for (auto& c : cases) {
        // The std::string makes this a comparison of text; two char pointers would compare
        // addresses.
        std::string shown = c.Program == std::string(CASECONV_PATH) ? "caseconv" : "mixcase";
        for (const std::string& a : c.Args) shown += " " + a;
        SCOPED_TRACE(shown);
        // A new directory for each case, since a file converted by one case would be wrong input
        // for the next.
        TempDir work;
        for (auto& [name, bytes] : Start) WriteFileBytes(work / name, bytes);
        FaultRun run;
        run.Program = c.Program;
        run.Args = c.Args;
        run.Directory = work.Path();
        Outcome o = RunFault(run);
        EXPECT_EQ(o.Result.ExitCode, c.Status);
        EXPECT_EQ(o.Result.Err, c.Err);
        // Refused before anything else: not even the banner.
        if (c.Status != 0) {
            EXPECT_EQ(o.Result.Out, "");
        }
        std::map<std::string, std::string> expected = Start;
        // Replaces a starting file's bytes or adds a file the run creates, such as N.TXT.
        for (auto& [name, bytes] : c.Changed) expected[name] = bytes;
        std::map<std::string, std::string> found;
        for (const std::string& name : ListDirectory(work.Path())) found[name] = ReadFileBytes(work / name);
        // Names and bytes are compared together, so a stray file called "-8" fails the case as
        // surely as a wrong conversion.
        EXPECT_EQ(found, expected);
        EXPECT_EQ(o.Sanitizer, "");
    }
}

// The filter's "-" is a parameter wherever the options stand.
TEST(OptionPlaces, DashAloneIsStandardInput) {
    // The first list spells out its type because the element type can't be deduced from bare
    // braces.
    for (std::vector<std::string> args : {std::vector<std::string>{"u", "-", "-8"}, {"-8", "u", "-", "-"}, {"u", "--utf8", "-"}}) {
        TempDir work;
        FaultRun run;
        run.Args = args;
        run.Directory = work.Path();
        run.Input = "h\xc3\xa9llo w\xc3\xb6rld\n";
        Outcome o = RunFault(run);
        EXPECT_EQ(o.Result.ExitCode, 0);
        EXPECT_EQ(o.Result.Out, NUtf8);
        EXPECT_EQ(o.Result.Err, "");
        // Neither "-" nor an option may have become a file.
        EXPECT_TRUE(ListDirectory(work.Path()).empty());
    }
}

}  // namespace
