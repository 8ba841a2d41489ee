// Path expansion and splitting on arbitrary paths, in a small tree of
// directories and symlinks made for the run: an expanded path is absolute
// and folded, its split gives it back whole, and whenever the path names a
// file the expansion names the same one. A path that cannot be expanded is
// marked, never guessed.
#include "platform/files/PathServices.h"
#include "support/TreeRemoval.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Check(bool holds, const char* what, const std::string& path, const PathString& full) {
    if (holds) return;
    std::fprintf(stderr, "ExpandPath: %s: \"%s\" -> \"%s\"\n", what, path.c_str(), full.Text);
    std::abort();
}

// Bytes become the pieces that matter to a path most of the time.
std::string PathOf(const uint8_t* data, size_t size) {
    static const char* const Pieces[] = {"/", ".", "..", "a", "b", "f", "link", "up", "loop", "gone", "x y", "\x1b"};
    constexpr size_t PieceCount = sizeof Pieces / sizeof Pieces[0];
    std::string p;
    for (size_t i = 0; i < size && p.size() < 5000; ++i) {
        if (data[i] < 0xC0) p += Pieces[data[i] % PieceCount];
        else p += static_cast<char>(data[i] & 0x3F ? data[i] : '/');
    }
    return p;
}

// The fuzzer's own directory, where it keeps its corpus, and the tree's.
int Home = -1;
int Tree = -1;
char TreePath[64];

// Only the tree made here, checked to be the one made.
void RemoveTree() { RemoveTreeWithin(TreePath, TreePath); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // a/b/f is a file; link -> a/b, up -> .., loop -> loop, gone -> nothing.
    Home = open(".", O_RDONLY | O_DIRECTORY);
    char base[] = "/tmp/path-expansion-fuzz-XXXXXX";
    if (Home < 0 || !mkdtemp(base) || chdir(base) != 0) std::abort();
    std::snprintf(TreePath, sizeof TreePath, "%s", base);
    std::atexit(RemoveTree);
    mkdir("a", 0755);
    mkdir("a/b", 0755);
    if (FILE* f = std::fopen("a/b/f", "w")) std::fclose(f);
    if (symlink("a/b", "link") != 0 || symlink("..", "a/up") != 0 || symlink("loop", "loop") != 0 ||
        symlink("missing", "gone") != 0)
        std::abort();
    Tree = open("a/b", O_RDONLY | O_DIRECTORY);  // relative paths start deep in the tree
    if (Tree < 0 || fchdir(Home) != 0) std::abort();
    return 0;
}

namespace {

void Expand(const std::string& p) {
    static PathString Full;
    ExpandPath(p, Full);
    if (Full.Overflow) return;
    std::string full(View(Full));
    Check(!full.empty() && full[0] == '/', "not absolute", p, Full);
    Check(full.find("//") == std::string::npos, "an empty component", p, Full);
    Check(full.find("/./") == std::string::npos && full.find("/../") == std::string::npos, "not folded", p, Full);
    bool slashEnd = p.empty() || p.back() == '/';
    Check(full == "/" || slashEnd == (full.back() == '/'), "the final slash changed", p, Full);

    static PathString Directory;
    static NameString Name, Extension;
    SplitPath(full, Directory, Name, Extension);
    if (!Directory.Overflow && !Name.Overflow && !Extension.Overflow)
        Check(std::string(View(Directory)) + std::string(View(Name)) + std::string(View(Extension)) == full,
              "the split does not give the path back", p, Full);

    // The file the path names, if any, is the file its expansion names.
    struct stat named, expanded;
    if (!p.empty() && stat(p.c_str(), &named) == 0) {
        Check(stat(full.c_str(), &expanded) == 0, "the expansion names nothing", p, Full);
        Check(named.st_dev == expanded.st_dev && named.st_ino == expanded.st_ino, "the expansion names another file",
              p, Full);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (fchdir(Tree) != 0) std::abort();
    Expand(PathOf(data, size));
    if (fchdir(Home) != 0) std::abort();
    return 0;
}
