/*
 * Resolves the root and the directories above the target to real paths, compares them name by
 * name, and deletes only when the target lies within the root. Each refusal returns before
 * anything on disk has been changed. The result is a message for the caller to show, or an empty
 * string when nothing is left to remove.
 */
#include "support/TreeRemoval.h"

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Compares whole names, not characters: /tmp/ab is not inside /tmp/a. A path equal to the root
// counts as inside.
bool Inside(const fs::path& root, const fs::path& path) {
    auto r = root.begin(), p = path.begin();
    for (; r != root.end(); ++r, ++p)
        if (p == path.end() || *r != *p) return false;
    return true;
}

}  // namespace

std::string RemoveTreeWithin(const std::string& root, const std::string& path) {
    std::error_code error;
    if (root.empty() || root[0] != '/') return "refused: the root \"" + root + "\" is not an absolute path";
    fs::path realRoot = fs::canonical(root, error);
    if (error) return "refused: the root " + root + " cannot be resolved: " + error.message();
    if (realRoot == realRoot.root_path()) return "refused: the root is /";
    if (path.empty()) return "refused: an empty path";
    fs::path whole = fs::path(path).lexically_normal();
    if (whole.is_relative()) whole = fs::path(root) / whole;
    // The last name is taken as it is (a link is removed, not followed);
    // the directories above it are resolved.
    fs::path name = whole.filename();
    // A trailing slash leaves an empty last name: "/tmp/t/a/" becomes "/tmp/t/a" here.
    if (name.empty() || name == "." || name == "..") whole = whole.parent_path();
    fs::path parent = fs::canonical(whole.parent_path(), error);
    if (error) return fs::exists(whole, error) ? "refused: " + path + " cannot be resolved" : "";
    fs::path target = parent / whole.filename();
    if (!Inside(realRoot, target)) return "refused: " + path + " lies outside " + root;
    // Tests leave read-only directories behind; open them up first.
    fs::file_status status = fs::symlink_status(target, error);
    if (error) return "";  // nothing there
    if (fs::is_directory(status)) {
        // The iterator below cannot list the top directory until this has opened it; a
        // subdirectory is opened while the iterator stands on it, before the next increment goes
        // down into it.
        chmod(target.c_str(), 0700);
        for (auto it = fs::recursive_directory_iterator(target, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error))
            if (it->is_directory(error) && !it->is_symlink(error)) chmod(it->path().c_str(), 0700);
    }
    fs::remove_all(target, error);
    if (error) return "could not remove " + target.string() + ": " + error.message();
    return "";
}
