// The programs' Tab completion in real bash (with bash-completion), zsh and
// fish: each shell loads the scripts as it loads installed ones and
// completes a few command lines in a directory of a few files; every shell
// must offer the same words.
#include "support/ProgramRun.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Words = std::set<std::string>;

const Words EveryEntry = {"-dash.txt", "README", "docs", "ideas.txt", "my notes.txt", "notes.txt"};
const Words EveryOption = {"--",     "--full", "--help", "--in-place", "--lang=az", "--lang=tr",
                           "--utf8", "--version", "-8", "-h", "-i"};

struct Case {
    const char* Line;  // completed at its end; a blank at the end begins an empty word
    Words Offered;
};

// Grouped by program: each group is completed by a shell of its own, so
// that each program's script loads as it does in a fresh shell.
const std::vector<std::vector<Case>>& CaseGroups() {
    static const std::vector<std::vector<Case>> Groups = {
        {
            {"caseconv ", {"d", "m", "u"}},
            {"caseconv U", {"U"}},
            {"caseconv -", EveryOption},
            {"caseconv -i -", {"--", "-8", "--utf8", "--full", "--lang=tr", "--lang=az"}},
            {"caseconv --lang=tr -", {"--", "-8", "--utf8", "-i", "--in-place"}},
            {"caseconv -8 -i ", {"d", "m", "u"}},
            {"caseconv -- -", {}},  // no mode begins with -
            {"caseconv --help ", {}},
            {"caseconv u ", EveryEntry},
            {"caseconv u no", {"notes.txt"}},
            {"caseconv u my", {"my notes.txt"}},
            // Options stand anywhere before "--", short ones run together.
            {"caseconv u -", {"--", "-8", "--utf8", "-i", "--in-place", "--full", "--lang=tr", "--lang=az"}},
            {"caseconv u -- -", {"-dash.txt"}},
            {"caseconv u -8 ", EveryEntry},
            {"caseconv -i8 ", {"d", "m", "u"}},
            {"caseconv u notes.txt out.txt -i ", EveryEntry},
            {"caseconv u notes.txt --help ", {}},
            {"caseconv d notes.txt ", EveryEntry},
            {"caseconv m notes.txt out.txt ", {}},
            {"caseconv -i u notes.txt ideas.txt ", EveryEntry},
        },
        {
            {"mixcase ", EveryEntry},
            {"mixcase -", EveryOption},
            {"mixcase -8 -", {"--", "-i", "--in-place", "--full", "--lang=tr", "--lang=az"}},
            {"mixcase -- -", {"-dash.txt"}},
            {"mixcase --version ", {}},
            {"mixcase notes.txt ", EveryEntry},
            {"mixcase notes.txt out.txt ", {}},
            {"mixcase notes.txt -8 ", EveryEntry},
            {"mixcase notes.txt out.txt -8 ", {}},
            {"mixcase -i notes.txt ideas.txt ", EveryEntry},
        },
    };
    return Groups;
}

const std::string CompletionDir = COMPLETION_DIR;
const std::string DriverDir = std::string(TEST_SOURCE_DIR) + "/completion";
const char* BashCompletionMain = "/usr/share/bash-completion/bash_completion";

std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// A directory of a few entries to complete, and a home of the shells' own,
// beside it, so that nothing of the user's is read or written; the
// programs on the PATH, as fish completes only commands it finds.
struct Workshop {
    TempDir Root;
    std::string Work = Root / "work";
    ProgramOptions Options;
    Workshop() {
        for (const char* dir : {"work", "work/docs", "home", "home/config", "home/data", "home/cache"})
            EXPECT_EQ(mkdir((Root / dir).c_str(), 0755), 0) << dir;
        for (const std::string& name : EveryEntry)
            if (name != "docs") WriteFileBytes(Work + "/" + name, "text\n");
        Options.Directory = Work;
        const char* path = std::getenv("PATH");
        Options.Environment = {
            "PATH=" + DirectoryOf(CASECONV_PATH) + ":" + DirectoryOf(MIXCASE_PATH) + ":" + (path ? path : "/usr/bin:/bin"),
            "HOME=" + Root / "home", "XDG_CONFIG_HOME=" + Root / "home/config",
            "XDG_DATA_HOME=" + Root / "home/data", "XDG_CACHE_HOME=" + Root / "home/cache"};
    }
};

// The words offered for each line, out of a driver's "@@ LINE" blocks:
// descriptions after a tab, the shells' quoting of a blank and a
// directory's slash left out.
std::vector<Words> OfferedWords(const std::string& out) {
    std::vector<Words> blocks;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("@@ ", 0) == 0) {
            blocks.emplace_back();
            continue;
        }
        line = line.substr(0, line.find('\t'));
        for (size_t at; (at = line.find("\\ ")) != std::string::npos;) line.erase(at, 1);
        if (!line.empty() && line.back() == '/') line.pop_back();
        if (!line.empty() && !blocks.empty()) blocks.back().insert(line);
    }
    return blocks;
}

std::string Listed(const Words& words) {
    std::string text;
    for (const std::string& w : words) text += "<" + w + ">";
    return text.empty() ? "nothing" : text;
}

// Runs shell + arguments + the group's lines and checks each line's words.
void ExpectOffers(const Workshop& shop, const std::string& shell, std::vector<std::string> args,
                  const std::vector<Case>& group) {
    for (const Case& c : group) args.push_back(c.Line);
    ProgramResult r = RunProgramProcess(shell, args, shop.Options);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    std::vector<Words> offered = OfferedWords(r.Out);
    ASSERT_EQ(offered.size(), group.size()) << r.Out;
    for (size_t i = 0; i < group.size(); ++i)
        EXPECT_EQ(Listed(offered[i]), Listed(group[i].Offered)) << "completing \"" << group[i].Line << "\"";
}

TEST(ShellCompletion, Bash) {
    SKIP_UNLESS(HaveTool("bash") && FileExists(BashCompletionMain), "bash or the bash-completion package is not installed");
    Workshop shop;
    for (const auto& group : CaseGroups())
        ExpectOffers(shop, "bash",
                     {"--norc", "--noprofile", DriverDir + "/bash-candidates.bash", BashCompletionMain,
                      CompletionDir + "/caseconv.bash"},
                     group);
}

TEST(ShellCompletion, Zsh) {
    SKIP_UNLESS(HaveTool("zsh"), "zsh is not installed");
    Workshop shop;
    for (const auto& group : CaseGroups())
        ExpectOffers(shop, "zsh", {"-f", DriverDir + "/zsh-candidates.zsh", CompletionDir, shop.Root / "candidates"},
                     group);
    // Sourced after compinit, as a user may load it from .zshrc.
    ProgramResult r = RunProgramProcess(
        "zsh",
        {"-f", "-c", "autoload -U compinit; compinit -u -D; source " + ShellQuote(CompletionDir + "/_caseconv") +
                         "; print -r -- $_comps[caseconv] $_comps[mixcase]"},
        shop.Options);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Out, "_caseconv _caseconv\n");
}

TEST(ShellCompletion, Fish) {
    SKIP_UNLESS(HaveTool("fish"), "fish is not installed");
    Workshop shop;
    for (const char* script : {"caseconv.fish", "mixcase.fish"}) {
        ProgramResult r = RunProgramProcess("fish", {"--no-config", "-n", CompletionDir + "/" + script}, shop.Options);
        EXPECT_EQ(r.ExitCode, 0) << script << ": " << r.Err;
    }
    for (const auto& group : CaseGroups())
        ExpectOffers(shop, "fish", {"--no-config", DriverDir + "/fish-candidates.fish", CompletionDir}, group);
}

}  // namespace
