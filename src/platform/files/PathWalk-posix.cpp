// The walk behind OpenDirectoryAt: a path taken one component at a time
// from a directory held open, each directory opened relative to the one
// before and without following a link, so that the host's own walk of a
// whole path never decides where a run works. A link met on the way is
// read here, judged by the link rule (LinkRule.h) and its target walked
// the same way in its place.
#include "platform/files/HostDirectory.h"
#include "platform/files/RetriedCall-posix.h"
#include "platform/files/LinkRule.h"
#include "platform/ProcessId.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What is left to walk lies at the end of Rest, from Start on, so that a
// link's target goes in just before the components after the link.
constexpr int RestSize = 2 * (PATH_MAX + 1);
char Rest[RestSize];
char Target[PATH_MAX + 1];
char Component[NAME_MAX + 1];

// A link that is trusted for no one's sake, until what it leads to is
// known: once only Mark bytes are left to walk, the directory reached is
// its target, which must be its owner's.
struct Pending {
    uint32_t Owner;
    int Mark;
};
Pending Marks[LinkChainMax + 1];


// The directory the walk stands in: from's own (or the start-up
// directory's) until the first component is entered.
struct Walk {
    int Fd;
    bool Own;
    bool Known;
    FileIdentity Identity;
};

HostDirectory WalkedDirectory(const Walk& w) { return HostDirectory{w.Fd, w.Fd != AT_FDCWD, {}}; }

void Enter(Walk& w, int fd) {
    if (w.Own) close(w.Fd);
    w.Fd = fd;
    w.Own = true;
    w.Known = false;
}

int Know(Walk& w) {
    if (w.Known) return 0;
    int error = w.Fd == AT_FDCWD ? LookAt(HostDirectory{}, ".", w.Identity) : IdentityOf(w.Fd, w.Identity);
    w.Known = error == 0;
    return error;
}

// Every link whose target has been walked whole is judged by where it led.
int Settle(Walk& w, int& marks, int left) {
    while (marks > 0 && left <= Marks[marks - 1].Mark) {
        int error = Know(w);
        if (error != 0) return error;
        if (!LinkLeadsToOwn(Marks[marks - 1].Owner, w.Identity.Owner)) return ForeignLink;
        --marks;
    }
    return 0;
}

int WalkFrom(Walk& w, std::string_view path) {
    if (path.size() > PATH_MAX) return ENAMETOOLONG;
    int start = RestSize - static_cast<int>(path.size());
    path.copy(Rest + start, path.size());
    int marks = 0;
    int links = 0;
    for (;;) {
        if (start < RestSize && Rest[start] == '/') {
            int fd = -1;
            int error = Retried([&] { return fd = openat(AT_FDCWD, "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
            if (error != 0) return error;
            Enter(w, fd);
            while (start < RestSize && Rest[start] == '/') ++start;
        }
        int error = Settle(w, marks, RestSize - start);
        if (error != 0 || start == RestSize) return error;
        int end = start;
        while (end < RestSize && Rest[end] != '/') ++end;
        int next = end;
        while (next < RestSize && Rest[next] == '/') ++next;
        int length = end - start;
        if (length == 1 && Rest[start] == '.') {
            start = next;
            continue;
        }
        if (length > NAME_MAX) return ENAMETOOLONG;
        std::memcpy(Component, Rest + start, static_cast<size_t>(length));
        Component[length] = '\0';
        // ".." too is opened from the directory reached, as the host takes it.
        int fd = -1;
        error = Retried([&] { return fd = openat(w.Fd, Component, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
        if (error == 0) {
            Enter(w, fd);
            start = next;
            continue;
        }
        if (error != ELOOP && error != ENOTDIR) return error;
        FileIdentity link;
        int looked = LookAt(WalkedDirectory(w), Component, link);
        if (looked != 0) return looked;
        if (link.Kind != FileKind::Link) return error;
        if (++links > LinkChainMax) return ELOOP;
        error = Know(w);
        if (error != 0) return error;
        if (!LinkAllowedIn(w.Identity.Mode, w.Identity.Owner, link.Owner, OwnUserId())) return ForeignLink;
        int n = 0;
        error = ReadLinkAt(WalkedDirectory(w), Component, Target, sizeof Target, n);
        if (error != 0) return error;
        if (n == 0) return ENOENT;
        if (n >= static_cast<int>(sizeof Target)) return ENAMETOOLONG;
        // The target and a "/" in the place of the component.
        int spliced = next - n - 1;
        if (spliced < 0) return ENAMETOOLONG;
        if (!LinkTrusted(link.Owner, OwnUserId())) Marks[marks++] = {link.Owner, RestSize - next};
        std::memcpy(Rest + spliced, Target, static_cast<size_t>(n));
        Rest[spliced + n] = '/';
        start = spliced;
    }
}

}  // namespace

HostError OpenDirectoryAt(const HostDirectory& from, std::string_view path, HostDirectory& dir) {
    CloseDirectory(dir);
    Walk w{from.Open ? from.Descriptor : AT_FDCWD, false, from.Open, from.Identity};
    int error = WalkFrom(w, path);
    if (error == 0 && !w.Own) {
        // Nothing entered: the directory held, under a descriptor of its own.
        int fd = -1;
        error = Retried([&] { return fd = openat(w.Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
        if (error == 0) Enter(w, fd);
    }
    if (error == 0) error = Know(w);
    if (error != 0) {
        if (w.Own) close(w.Fd);
        return error;
    }
    dir.Descriptor = w.Fd;
    dir.Open = true;
    dir.Identity = w.Identity;
    return 0;
}

HostError OpenDirectory(std::string_view path, HostDirectory& dir) { return OpenDirectoryAt(HostDirectory{}, path, dir); }
