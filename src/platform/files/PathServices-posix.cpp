#include "platform/files/PathServices.h"

#include "platform/files/HostDirectory.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folds "." and ".." of an absolute path, textually; ".." never leaves the root.
void FoldComponents(std::string_view path, bool keepFinalSlash, PathString& out) {
    Assign(out, "/");
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            int k = out.Length - 1;  // out ends with "/"
            if (k == 0) continue;
            while (k > 0 && out.Text[k - 1] != '/') --k;
            out.Length = k;
            out.Text[k] = '\0';
            continue;
        }
        Append(out, part);
        Append(out, "/");
    }
    if (!keepFinalSlash && out.Length > 1) {
        --out.Length;
        out.Text[out.Length] = '\0';
    }
}

bool CurrentDirectory(char* buffer, size_t size) { return getcwd(buffer, size) != nullptr; }

// A path that cannot be formed (the current directory is deeper than the
// host can name, or was removed) names no file: marked, never guessed, as
// a guess such as "/" + name would name another file.
void Unformable(std::string_view p, PathString& full) {
    Assign(full, p);
    full.Overflow = true;
}

}  // namespace

void ExpandPath(std::string_view p, PathString& full) {
    static char Scratch[PATH_MAX + 1];
    static char Resolved[PATH_MAX + 1];
    static PathString Joined;
    Clear(full);
    if (p.size() > PathMax) {
        Assign(full, p.substr(0, PathMax));
        full.Overflow = true;
        return;
    }
    // The directory part, resolved by the system, so that symlinks and ".."
    // mean what they meant to the open; the last component stays as given.
    auto [dirPart, last] = SplitDirectoryName(p);
    bool resolved = false;
    if (dirPart.empty()) {
        resolved = CurrentDirectory(Resolved, sizeof Resolved);
        if (!resolved) return Unformable(p, full);
    } else {
        dirPart.copy(Scratch, dirPart.size());
        Scratch[dirPart.size()] = '\0';
        resolved = realpath(Scratch, Resolved) != nullptr;
        // Only a directory that does not exist may be folded as text: any
        // other failure (too long, no access) leaves ".." after a symlink
        // meaning something else than it meant to the open.
        if (!resolved && errno != ENOENT && errno != ENOTDIR) return Unformable(p, full);
    }
    Clear(Joined);
    if (resolved) {
        Append(Joined, std::string_view(Resolved));
        Append(Joined, "/");
        Append(Joined, last);
    } else {
        // A directory that does not exist: fold the text alone.
        if (p.empty() || p[0] != '/') {
            if (!CurrentDirectory(Resolved, sizeof Resolved)) return Unformable(p, full);
            Append(Joined, std::string_view(Resolved));
            Append(Joined, "/");
        }
        Append(Joined, p);
    }
    bool keepFinalSlash = last.empty();
    FoldComponents(View(Joined), keepFinalSlash, full);
    if (Joined.Overflow) full.Overflow = true;
}

HostError WhyNoFile(std::string_view path, bool write) {
    if (path.size() > PATH_MAX) return ENAMETOOLONG;
    if (path.empty()) return ENOENT;
    // The directory walked as a run walks it; only the name's own link is
    // the host's to follow, for a reason and nothing opened.
    DirectoryAndName parts = SplitDirectoryName(path);
    HostDirectory dir{};
    int error = parts.Directory.empty() ? 0 : OpenDirectory(parts.Directory, dir);
    if (error != 0) return error;
    char name[PATH_MAX + 1];
    std::string_view last = parts.Name.empty() ? std::string_view(".") : parts.Name;
    last.copy(name, last.size());
    name[last.size()] = '\0';
    int base = IsOpen(dir) ? dir.Descriptor : AT_FDCWD;
    struct stat st;
    if (fstatat(base, name, &st, 0) != 0) error = errno;
    else if (S_ISDIR(st.st_mode)) error = EISDIR;
    else if (!S_ISREG(st.st_mode)) error = ENODEV;  // "No such device": a FIFO, a device
    else if (faccessat(base, name, write ? W_OK : R_OK, 0) != 0) error = errno;
    CloseDirectory(dir);
    return error;
}
