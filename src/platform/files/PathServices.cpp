/*
 * Splits paths purely as text, without asking the host whether anything exists; the three-part
 * split builds on the two-part one.
 */
#include "platform/files/PathServices.h"

DirectoryAndName SplitDirectoryName(std::string_view p) {
#ifdef _WIN32
    // Windows takes "\" as well, and a drive's own current directory ("C:name").
    size_t slash = p.find_last_of("/\\");
    if (slash == std::string_view::npos && p.size() >= 2 && p[1] == ':') slash = 1;
#else
    size_t slash = p.rfind('/');
#endif
    if (slash == std::string_view::npos) return {std::string_view(), p};
    // The separator stays with the directory, so both parts joined give p again: "a/b" yields "a/"
    // and "b".
    return {p.substr(0, slash + 1), p.substr(slash + 1)};
}

bool NamesNoFile(const PathString& path) { return NamesNoFile(ViewOf(path)); }
bool NamesNoFile(const TextView& path) { return path.Overflow || path.Length == 0; }

void SplitPath(std::string_view p, PathString& dir, NameString& name, NameString& ext) {
    DirectoryAndName parts = SplitDirectoryName(p);
    Assign(dir, parts.Directory);
    // The first dot counts: "x.tar.gz" gives "x" and ".tar.gz".
    size_t dot = parts.Name.find('.');
    if (dot == std::string_view::npos) dot = parts.Name.size();
    Assign(name, parts.Name.substr(0, dot));
    Assign(ext, parts.Name.substr(dot));
}
