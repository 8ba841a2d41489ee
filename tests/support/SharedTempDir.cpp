/*
 * Picks a temporary root that other users can pass through, falling back to $TMPDIR or /tmp when
 * none qualifies, and opens the new directory to them.
 */
#include "support/SharedTempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

std::string UsableRoot() {
    std::string root = TemporaryRootForEveryUser();
    if (!root.empty()) return root;
    const char* base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

}  // namespace

bool EveryUserCanEnter(const std::string& path) {
    char resolved[PATH_MAX];
    // Symlinks are resolved first, so the walk checks the directories that really lie above the
    // target.
    if (realpath(path.c_str(), resolved) == nullptr) return false;
    std::string walk = resolved;
    for (;;) {
        struct stat st;
        if (stat(walk.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IXOTH) == 0) return false;
        if (walk == "/") return true;
        size_t slash = walk.find_last_of('/');
        // /tmp/a is followed by /tmp and then by /, where the walk ends; one private directory on
        // the way is enough to fail.
        walk = slash == 0 ? "/" : walk.substr(0, slash);
    }
}

std::string TemporaryRootForEveryUser() {
    const char* base = std::getenv("TMPDIR");
    for (std::string root : {std::string(base ? base : ""), std::string("/tmp"), std::string("/var/tmp")}) {
        if (!root.empty() && root[0] == '/' && EveryUserCanEnter(root) && access(root.c_str(), W_OK | X_OK) == 0)
            return root;
    }
    return {};
}

// Made 0700 by mkdtemp; opened so far that another user gets through to
// what the test gives them.
SharedTempDir::SharedTempDir() : TempDir(UsableRoot()) { chmod(Path().c_str(), 0711); }
