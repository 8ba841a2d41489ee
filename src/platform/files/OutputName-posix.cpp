#include "platform/files/OutputName.h"

#include "platform/files/DosErrors.h"
#include "platform/files/PathServices.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The resolution reads links itself, so the host's protection against
// links planted in /tmp-like directories does not apply by itself: the
// same test here.
bool MayFollow(const PathString& link, const struct stat& linkStat) {
    if (linkStat.st_uid == geteuid()) return true;
    static PathString Directory;
    Assign(Directory, SplitDirectoryName(View(link)).Directory);
    if (IsEmpty(Directory)) Assign(Directory, ".");
    struct stat dir;
    if (Directory.Overflow || stat(Directory.Text, &dir) != 0) return false;
    constexpr mode_t Shared = S_ISVTX | S_IWOTH;
    return (dir.st_mode & Shared) != Shared || dir.st_uid == linkStat.st_uid;
}

}  // namespace

int ResolveOutputName(const PathString& name, PathString& resolved) {
    static char Target[PathMax + 1];
    static PathString Next;
    Assign(resolved, name);
    if (NamesNoFile(resolved)) return 0;
    for (int step = 0;; ++step) {
        struct stat st;
        if (lstat(resolved.Text, &st) != 0) {
            if (step == 0) return 0;
            return DosErrorFromErrno(errno);  // a dangling link: nothing is made where it points
        }
        if (!S_ISLNK(st.st_mode)) return step == 0 || S_ISREG(st.st_mode) ? 0 : DosAccessDenied;
        if (step == LinkChainMax) return DosPathNotFound;
        if (!MayFollow(resolved, st)) return DosAccessDenied;
        ssize_t n = readlink(resolved.Text, Target, sizeof Target);
        if (n < 0) return DosErrorFromErrno(errno);
        if (n == 0 || static_cast<size_t>(n) >= sizeof Target) return DosPathNotFound;
        std::string_view target(Target, static_cast<size_t>(n));
        if (target[0] == '/') {
            Assign(Next, target);
        } else {
            // As the host follows it: from the directory that holds the link,
            // ".." taken there by the host, not folded here.
            Assign(Next, SplitDirectoryName(View(resolved)).Directory);
            Append(Next, target);
        }
        if (Next.Overflow) return DosPathNotFound;
        Assign(resolved, Next);
    }
}
