// Every form of mixcase's command line, run in a real terminal: the target
// is the first parameter, the output path the second, and no mode is ever
// asked.
#include "support/Requirements.h"
#include "support/TmuxTerminal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the mixcase program once for each row of a table, in a new temporary directory and a new
// terminal each time. A row gives the extra files, the arguments, the keys to type and the files
// expected afterwards. Its Drive function works the picker through Pick and Leave, which wait for
// the page before sending a key; rows without one run to the end unaided. The banner and the exit
// status are awaited before any file is read, so the checks see finished output.
const std::string Prompt = "FILENUMBER (OR NEW DIRECTORY) ?";
const std::string Banner = "Anselm Q Dorwick";

// The page is waiting with a bare prompt, and no mode was asked.
bool WaitPage(TmuxTerminal& t) {
    // The line breaks on both sides make the match fail while typed text stands after the prompt.
    return t.WaitFor([](const std::string& s) {
        return s.find("\n" + Prompt + "\n") != std::string::npos && s.find("(U,D,M)?") == std::string::npos;
    });
}

// Waiting for the echoed number means the old page no longer has a bare prompt. The last wait can
// therefore only succeed on a page drawn after Enter, when the pick has been dealt with.
void Pick(TmuxTerminal& t, const std::string& number) {
    ASSERT_TRUE(WaitPage(t)) << t.Capture();
    t.SendLiteral(number);
    ASSERT_TRUE(t.WaitForText(Prompt + number));
    t.SendKeys({"Enter"});
    ASSERT_TRUE(WaitPage(t)) << t.Capture();
}

void Leave(TmuxTerminal& t) {
    ASSERT_TRUE(WaitPage(t));
    t.SendKeys({"Escape"});
}

struct Form {
    std::string Name;
    std::map<std::string, std::string> Files;  // beside NOTE.TXT and DOCS/
    std::vector<std::string> Arguments;
    std::function<void(TmuxTerminal&)> Drive;      // what the user does; the run then ends by itself
    // Because an empty string stands for absence, a file expected to exist but be empty cannot be
    // described here. Files not named are not checked.
    std::map<std::string, std::string> Expected;  // file: contents, "" for no such file
    int Status = 0;
};

TEST(MixcaseCommandLine, EveryForm) {
    SKIP_UNLESS_TMUX();
    const std::vector<Form> forms = {
        {"no parameters: the picker on the current directory",
         {},
         {},
         [](TmuxTerminal& t) {
             // NOTE.TXT is entry 1, since the DOCS directory is not listed.
             Pick(t, "1");
             Leave(t);
         },
         {{"NOTE.TXT", "Hello World\n"}}},
        {"a file of the current directory: converted in place",
         {},
         {"NOTE.TXT"},
         nullptr,
         {{"NOTE.TXT", "Hello World\n"}, {"!0!1!2!3", ""}}},
        {"a directory: the picker there, a converted copy here",
         {},
         {"DOCS"},
         [](TmuxTerminal& t) {
             Pick(t, "1");
             Leave(t);
         },
         {{"A.TXT", "Aa One\n"}, {"DOCS/A.TXT", "aa one\n"}}},
        {"a file and an output",
         {},
         {"NOTE.TXT", "OUT.TXT"},
         nullptr,
         {{"OUT.TXT", "Hello World\n"}, {"NOTE.TXT", "hello world\n"}}},
        {"a directory and an output: each pick replaces the one before",
         {},
         {"DOCS", "OUT.TXT"},
         [](TmuxTerminal& t) {
             Pick(t, "1");
             // The second pick writes the same output again. OUT.TXT must then hold only "Bb Two",
             // with nothing left of "Aa One".
             Pick(t, "2");
             Leave(t);
         },
         {{"OUT.TXT", "Bb Two\n"}, {"A.TXT", ""}, {"B.TXT", ""}, {"DOCS/B.TXT", "bb two\n"}}},
        {"three parameters: the second and third are ignored",
         {},
         {"NOTE.TXT", "B.TXT", "C.TXT"},
         nullptr,
         {{"NOTE.TXT", "Hello World\n"}, {"B.TXT", ""}, {"C.TXT", ""}}},
        {"U is a target, here a file", {{"U", "u file\n"}}, {"U"}, nullptr, {{"U", "U File\n"}}},
        {"U is a target, here a directory",
         {{"U/IN.TXT", "in u\n"}},
         {"U"},
         [](TmuxTerminal& t) {
             Pick(t, "1");
             Leave(t);
         },
         {{"IN.TXT", "In U\n"}, {"U/IN.TXT", "in u\n"}}},
        {"a target that does not exist: Path Not Found, then the banner",
         {},
         {"U"},
         [](TmuxTerminal& t) { ASSERT_TRUE(t.WaitForText("Path Not Found")); },
         {{"NOTE.TXT", "hello world\n"}},
         1},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.Name);
        // Declared inside the loop, so no form sees the files of the one before.
        TempDir dir;
        fs::path work = dir.Path();
        auto make = [&](const std::string& name, const std::string& text) {
            fs::create_directories((work / name).parent_path());
            // The temporary stream is closed at the end of the statement, so the text is on disk
            // before the program starts.
            std::ofstream(work / name, std::ios::binary) << text;
        };
        make("NOTE.TXT", "hello world\n");
        make("DOCS/A.TXT", "aa one\n");
        make("DOCS/B.TXT", "bb two\n");
        // Written after the common files, so a form could replace one of them.
        for (const auto& [name, text] : form.Files) make(name, text);

        TmuxTerminal t;
        TmuxOptions options;
        options.WorkingDirectory = work.string();
        std::vector<std::string> argv = {MIXCASE_PATH};
        argv.insert(argv.end(), form.Arguments.begin(), form.Arguments.end());
        ASSERT_TRUE(t.Start(argv, options));
        // Empty for the forms that need no keys; calling it then would throw.
        if (form.Drive) form.Drive(t);
        ASSERT_TRUE(t.WaitForText(Banner)) << t.Capture();
        EXPECT_EQ(t.ExitStatus(), form.Status);
        EXPECT_EQ(t.Capture().find("(U,D,M)?"), std::string::npos);
        for (const auto& [name, text] : form.Expected) {
            std::ifstream in(work / name, std::ios::binary);
            // A file that cannot be opened counts as absent. The continue keeps the comparison
            // below for files that should exist.
            if (text.empty()) {
                EXPECT_FALSE(in) << name << " should not exist";
                continue;
            }
            std::ostringstream s;
            s << in.rdbuf();
            EXPECT_EQ(s.str(), text) << name;
        }
    }
}

}  // namespace
