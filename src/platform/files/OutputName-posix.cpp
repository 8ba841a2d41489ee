#include "platform/files/OutputName.h"

#include "platform/files/PathServices.h"

#include <cerrno>
#include <unistd.h>

namespace {

// The resolution reads links itself, so the host's protection against
// links planted in /tmp-like directories does not apply by itself: the
// same test here.
bool MayFollow(const HostDirectory& directory, const FileIdentity& link) {
    if (link.Owner == geteuid()) return true;
    constexpr uint32_t Shared = 01000 | 0002;  // sticky, writable by all
    const FileIdentity& dir = directory.Identity;
    return (dir.Mode & Shared) != Shared || dir.Owner == link.Owner;
}

int Place(OutputPlace& place, const HostDirectory& dir, std::string_view dirText, std::string_view name) {
    place.Directory = &dir;
    Assign(place.Name, name);
    Assign(place.Path, dirText);
    Append(place.Path, name);
    if (place.Name.Overflow || place.Path.Overflow) return ENAMETOOLONG;
    // A name ending in "/" names the directory itself.
    if (name.empty()) return EISDIR;
    return 0;
}

}  // namespace

int ResolveOutputName(const HostDirectory& base, std::string_view baseText, std::string_view name,
                      HostDirectory& linked, OutputPlace& place) {
    static char Target[PathMax + 1];
    static PathString Next;
    int error = Place(place, base, baseText, name);
    if (error != 0) return error;
    for (int step = 0;; ++step) {
        FileIdentity entry;
        error = LookAt(*place.Directory, place.Name.Text, entry);
        // Nothing there: a new output, made where the first name is; at the
        // end of a link, nothing is made where it points.
        if (error != 0) return step == 0 ? 0 : error;
        if (entry.Kind != FileKind::Link) {
            if (step == 0 || entry.Kind == FileKind::Regular) return 0;
            return entry.Kind == FileKind::Directory ? EISDIR : NotRegularFile;
        }
        if (step == LinkChainMax) return ELOOP;
        if (!MayFollow(*place.Directory, entry)) return EACCES;
        int length = 0;
        error = ReadLinkAt(*place.Directory, place.Name.Text, Target, sizeof Target, length);
        if (error != 0) return error;
        if (length == 0) return ENOENT;
        if (length >= static_cast<int>(sizeof Target)) return ENAMETOOLONG;
        std::string_view target(Target, static_cast<size_t>(length));
        DirectoryAndName parts = SplitDirectoryName(target);
        // As the host follows it: from the directory that holds the link,
        // ".." taken there by the host, not folded here.
        if (target[0] == '/') Assign(Next, parts.Directory);
        else {
            Assign(Next, View(place.Path).substr(0, static_cast<size_t>(place.Path.Length - place.Name.Length)));
            Append(Next, parts.Directory);
        }
        if (Next.Overflow) return ENAMETOOLONG;
        if (!parts.Directory.empty()) {
            // linked may be the directory the link lies in: the new one is
            // opened beside it before it is let go.
            HostDirectory opened{};
            error = OpenDirectoryAt(*place.Directory, parts.Directory, opened);
            if (error != 0) return error;
            CloseDirectory(linked);
            linked = opened;
            place.Directory = &linked;
        }
        // The text of the place, for the lines: Next already holds the
        // directory part.
        static PathString DirText;
        Assign(DirText, Next);
        error = Place(place, *place.Directory, View(DirText), parts.Name);
        if (error != 0) return error;
    }
}
