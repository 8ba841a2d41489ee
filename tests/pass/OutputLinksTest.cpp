// A symbolic link at the output's name, in every form of the command line:
// the file the link ends in is converted and keeps its mode, the link
// stays as it was (its target text and its inode). A link that leads
// nowhere usable refuses the run and leaves every entry as it was, also
// the place a dangling link points to.
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string Sample = "hello WORLD, don't stop\n";
const std::string SampleUp = "HELLO WORLD, DON'T STOP\n";
const std::string SampleMixed = "Hello World, Don't Stop\n";
const std::string Elsewhere = "text FROM elsewhere\n";
const std::string ElsewhereUp = "TEXT FROM ELSEWHERE\n";
const std::string ElsewhereDown = "text from elsewhere\n";
const std::string Refused = "Output file open error\n";

// One entry as lstat sees it, the link not followed.
struct Entry {
    char Type = '?';
    ino_t Inode = 0;
    unsigned Mode = 0;
    std::string Content;  // a file's bytes, a link's target text
    bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;

Tree TakeTree(const std::string& root) {
    Tree tree;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        std::string path = it->path().string();
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        Entry e;
        e.Inode = st.st_ino;
        e.Mode = st.st_mode & 07777;
        if (S_ISLNK(st.st_mode)) {
            e.Type = 'l';
            e.Content = fs::read_symlink(path, ignored).string();
        } else if (S_ISREG(st.st_mode)) {
            e.Type = 'f';
            e.Content = ReadFileBytes(path);
        } else {
            e.Type = S_ISDIR(st.st_mode) ? 'd' : 'p';
        }
        tree[path.substr(root.size() + 1)] = e;
    }
    return tree;
}

std::string Describe(const Tree& expected, const Tree& got) {
    std::string out;
    for (const auto& [path, e] : expected) {
        auto it = got.find(path);
        if (it == got.end()) out += "gone: " + path + "\n";
        else if (!(it->second == e)) out += "changed: " + path + " (" + it->second.Content + ")\n";
    }
    for (const auto& [path, e] : got)
        if (!expected.count(path)) out += "new: " + path + "\n";
    return out;
}

struct Link {
    std::string Path;
    std::string Target;  // "@" at its start stands for the work directory
};

struct LinkCase {
    std::string What;
    std::vector<Link> Links;
    std::vector<std::string> Args;  // "@" as in Link
    std::string Converted;          // the file that must get the new text; empty: refused
    std::string Expected;
    const char* Program = CASECONV_PATH;
};

// A chain of count links from the start-up directory's "chain.txt" to
// data/real.txt, each in a directory of its own, relative to it.
std::vector<Link> Chain(int count) {
    std::vector<Link> links;
    std::string from = "chain.txt";
    for (int i = 1; i < count; ++i) {
        std::string next = "hop" + std::to_string(i) + "/l";
        links.push_back({from, (i == 1 ? "" : "../") + next});
        from = next;
    }
    links.push_back({from, count == 1 ? "data/real.txt" : "../data/real.txt"});
    return links;
}

std::vector<LinkCase> Cases() {
    std::vector<LinkCase> cases = {
        {"in place through a link", {{"link.txt", "data/real.txt"}}, {"u", "link.txt"}, "data/real.txt", SampleUp},
        {"an absolute target", {{"link.txt", "@/data/real.txt"}}, {"u", "link.txt"}, "data/real.txt", SampleUp},
        {"mixcase in place", {{"link.txt", "data/real.txt"}}, {"link.txt"}, "data/real.txt", SampleMixed,
         MIXCASE_PATH},
        {"a chain, each target relative to its own link",
         {{"link.txt", "hop/one"}, {"hop/one", "../data/two"}, {"data/two", "real.txt"}},
         {"u", "link.txt"}, "data/real.txt", SampleUp},
        {"a copy into the start-up directory", {{"real.txt", "data/real.txt"}}, {"d", "src/real.txt"},
         "data/real.txt", ElsewhereDown},
        {"third parameter: a link in another directory", {{"out/l.txt", "../data/real.txt"}},
         {"u", "src/real.txt", "out/l.txt"}, "data/real.txt", ElsewhereUp},
        {"third parameter: absolute link and target", {{"out/l.txt", "@/data/real.txt"}},
         {"u", "src/real.txt", "@/out/l.txt"}, "data/real.txt", ElsewhereUp},
        {"third parameter: a link to the source itself", {{"l.txt", "data/real.txt"}},
         {"u", "data/real.txt", "l.txt"}, "data/real.txt", SampleUp},
        {"a chain of 40 links", Chain(40), {"u", "src/real.txt", "chain.txt"}, "data/real.txt", ElsewhereUp},

        {"dangling", {{"gone.txt", "data/missing.txt"}}, {"u", "src/real.txt", "gone.txt"}, "", ""},
        {"dangling into a missing directory", {{"real.txt", "nowhere/real.txt"}}, {"u", "src/real.txt"}, "", ""},
        {"dangling at the end of a chain", {{"a.txt", "b.txt"}, {"b.txt", "data/missing.txt"}},
         {"u", "src/real.txt", "a.txt"}, "", ""},
        {"a link to itself", {{"loop", "loop"}}, {"u", "src/real.txt", "loop"}, "", ""},
        {"a loop of two", {{"real.txt", "other.txt"}, {"other.txt", "real.txt"}}, {"u", "src/real.txt"}, "", ""},
        {"a chain of 41 links", Chain(41), {"u", "src/real.txt", "chain.txt"}, "", ""},
        {"to a directory", {{"dir", "data"}}, {"u", "src/real.txt", "dir"}, "", ""},
        {"to a FIFO", {{"pipe", "data/fifo"}}, {"u", "src/real.txt", "pipe"}, "", ""},
        {"to a device", {{"null", "/dev/null"}}, {"u", "src/real.txt", "null"}, "", ""},
    };
    return cases;
}

std::string Placed(const std::string& text, const std::string& work) {
    return !text.empty() && text[0] == '@' ? work + text.substr(1) : text;
}

TEST(OutputLinks, AreFollowedToARegularFileOrRefused) {
    for (const LinkCase& c : Cases()) {
        SCOPED_TRACE(c.What);
        TempDir dir;
        std::string work = fs::canonical(dir.Path()).string();
        fs::create_directories(work + "/data");
        fs::create_directories(work + "/src");
        fs::create_directories(work + "/out");
        WriteFileBytes(work + "/data/real.txt", Sample);
        ASSERT_EQ(chmod((work + "/data/real.txt").c_str(), 0640), 0);
        WriteFileBytes(work + "/src/real.txt", Elsewhere);
        ASSERT_EQ(mkfifo((work + "/data/fifo").c_str(), 0644), 0);
        for (const Link& l : c.Links) {
            fs::path at = fs::path(work) / l.Path;
            fs::create_directories(at.parent_path());
            ASSERT_EQ(symlink(Placed(l.Target, work).c_str(), at.c_str()), 0) << l.Path;
        }
        std::vector<std::string> args;
        for (const std::string& a : c.Args) args.push_back(Placed(a, work));
        Tree before = TakeTree(work);

        ProgramOptions options;
        options.Directory = work;
        options.Prefix = {"timeout", "20"};  // a FIFO opened by mistake would block
        ProgramResult r = RunProgramProcess(c.Program, args, options);

        Tree after = TakeTree(work);
        Tree expected = before;
        if (c.Converted.empty()) {
            EXPECT_EQ(r.Out, Refused);
            EXPECT_EQ(r.ExitCode, 1);
        } else {
            EXPECT_EQ(r.ExitCode, 0) << r.Out;
            // The file is replaced: new text and a new inode, its mode kept.
            Entry& file = expected[c.Converted];
            file.Content = c.Expected;
            if (after.count(c.Converted)) file.Inode = after[c.Converted].Inode;
        }
        EXPECT_EQ(Describe(expected, after), "") << "links, modes and every other entry as they were";
    }
}

// The replacement is one rename: the output's name gets a new file, and
// the old file's other names keep the old text.
TEST(OutputLinks, AHardLinkKeepsTheOldText) {
    TempDir dir;
    WriteFileBytes(dir / "a.txt", Sample);
    ASSERT_EQ(link((dir / "a.txt").c_str(), (dir / "b.txt").c_str()), 0);
    ProgramOptions options;
    options.Directory = dir.Path();
    ProgramResult r = RunProgramProcess(CASECONV_PATH, {"u", "a.txt"}, options);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(ReadFileBytes(dir / "a.txt"), SampleUp);
    EXPECT_EQ(ReadFileBytes(dir / "b.txt"), Sample);
}

}  // namespace
