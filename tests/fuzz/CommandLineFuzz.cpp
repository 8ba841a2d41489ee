// The command line on arbitrary words, in a small tree made for the run:
// every parameter comes back as given (or marked when too long), target
// resolution finds the file the target names or takes it for a directory,
// and the refusal of a mode letter shows nothing raw on the screen.
#include "run/TargetResolution.h"
#include "platform/CommandLine.h"
#include "platform/terminal/Console.h"
#include "support/TreeRemoval.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Base;
// The fuzzer's own directory, where it keeps its corpus, and the tree's.
int Home = -1;
int Tree = -1;
char TreePath[64];

// Only the tree made here, checked to be the one made.
void RemoveTree() { RemoveTreeWithin(TreePath, TreePath); }

void Check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "command line: %s\n", what);
    std::abort();
}

// Words split at NUL bytes. No word leaves the tree: a leading "/" and any
// ".." are made harmless, so no device or file outside is ever opened.
std::vector<std::string> WordsOf(const uint8_t* data, size_t size) {
    std::vector<std::string> words = {"caseconv"};
    std::string word;
    for (size_t i = 0; i <= size && words.size() < 8; ++i) {
        if (i == size || data[i] == 0) {
            for (size_t at = word.find(".."); at != std::string::npos; at = word.find("..")) word[at + 1] = '_';
            if (!word.empty() && word[0] == '/') word[0] = '_';
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    return words;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Home = open(".", O_RDONLY | O_DIRECTORY);
    char base[] = "/tmp/command-line-fuzz-XXXXXX";
    if (Home < 0 || !mkdtemp(base) || chdir(base) != 0) std::abort();
    std::snprintf(TreePath, sizeof TreePath, "%s", base);
    std::atexit(RemoveTree);
    Base = base;
    mkdir("d", 0755);
    for (const char* f : {"a", "A.TXT", "d/b", "\x1b[2J", "u"})
        if (FILE* file = std::fopen(f, "w")) std::fclose(file);
    mkfifo("fifo", 0644);
    if (symlink("d", "link") != 0) std::abort();
    Tree = open(".", O_RDONLY | O_DIRECTORY);
    if (Tree < 0 || fchdir(Home) != 0) std::abort();
    return 0;
}

namespace {

void RunCommandLine(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    CommandLineStart(static_cast<int>(words.size()), argv.data());
    Check(ArgCount() == static_cast<int>(words.size()) - 1, "another count");
    for (int n = 0; n <= ArgCount() + 1; ++n) {
        bool present = n >= 1 && n <= ArgCount();
        Check(ArgView(n) == (present ? std::string_view(words[static_cast<size_t>(n)]) : std::string_view()),
              "a parameter changed");
        static TextString Text;
        ArgText(n, Text);
        Check(Text.Overflow == (ArgView(n).size() > TextMax), "a long parameter not marked");
        Check(ArgView(n).substr(0, TextMax) == View(Text), "a parameter's text changed");
    }

    for (int target : {1, 2}) {
        static PathString InputDir, OutputDir, FileName;
        bool direct = false;
        ResolveTarget(target, InputDir, OutputDir, FileName, direct);
        Check(std::string(View(OutputDir)) == Base + "/" && !OutputDir.Overflow, "the output is not the start directory");
        if (direct) {
            Check(!InputDir.Overflow && !FileName.Overflow, "a file target marked too long");
            std::string input = std::string(View(InputDir)) + std::string(View(FileName));
            Check(SameFile(input, std::string(ArgView(target))), "the input is not the target");
            // A regular file, or a FIFO, socket or device that the pass
            // then refuses as no regular file; never a directory.
            struct stat st;
            Check(stat(input.c_str(), &st) == 0 && !S_ISDIR(st.st_mode), "a directory taken for a file");
        } else {
            Check(IsEmpty(FileName), "a name without a file");
        }
    }

    // The refusal of the first parameter as a mode letter, on the screen.
    ConsoleStartInMemory();
    WriteText("INVALID PARAMETER ");
    WriteText(ArgView(1));
    EndLine();
    // A wide character's right half holds no character of its own.
    auto control = [](char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); };
    for (const auto& row : ConsoleScreen().Cells)
        for (const ScreenCell& cell : row) {
            bool half = (cell.Flags & CellWideRight) != 0 && cell.Char == 0;
            Check(half || !control(cell.Char), "a control character on the screen");
            for (char32_t mark : cell.Marks) Check(mark == 0 || !control(mark), "a control character among the marks");
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (fchdir(Tree) != 0) std::abort();
    RunCommandLine(WordsOf(data, size));
    if (fchdir(Home) != 0) std::abort();
    return 0;
}
