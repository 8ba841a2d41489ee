#include "platform/files/OutputName.h"

#include "platform/files/PathServices.h"
#include "platform/ProcessId.h"

#include <cerrno>
#include <unistd.h>

namespace {

// The directory a link lies in, for the host's rule on sticky ones: a
// directory not opened by the pass is the start-up directory.
int DirectoryIdentity(const HostDirectory& directory, FileIdentity& identity) {
    if (IsOpen(directory)) {
        identity = directory.Identity;
        return 0;
    }
    return LookAt(directory, ".", identity);
}

HostError NameOutputPlace(OutputPlace& place, const HostDirectory& dir, std::string_view dirText, std::string_view name) {
    place.Directory = &dir;
    place.DirectoryText = dirText;
    Assign(place.Name, name);
    if (place.Name.Overflow || dirText.size() + name.size() > PathMax) return ENAMETOOLONG;
    // A name ending in "/" names the directory itself.
    if (name.empty()) return EISDIR;
    return 0;
}

}  // namespace

HostError ResolveOutputName(const HostDirectory& base, std::string_view baseText, std::string_view name,
                      HostDirectory& linked, PathString& linkedText, OutputPlace& place) {
    static char Target[PathMax + 1];
    static PathString Next;
    place.Found = false;
    int error = NameOutputPlace(place, base, baseText, name);
    if (error != 0) return error;
    // The owner of the chain's links that are trusted for no one's sake:
    // each must own the file the chain ends in.
    bool untrusted = false;
    uint32_t untrustedOwner = 0;
    for (int step = 0;; ++step) {
        FileIdentity entry;
        error = LookAt(*place.Directory, place.Name.Text, entry);
        // Nothing there: a new output, made where the first name is; at the
        // end of a link, nothing is made where it points.
        if (error != 0) return step == 0 ? 0 : error;
        if (entry.Kind != FileKind::Link) {
            place.Entry = entry;
            place.Found = true;
            if (step == 0 || entry.Kind == FileKind::Regular) {
                return untrusted && !LinkLeadsToOwn(untrustedOwner, entry.Owner) ? ForeignLink : 0;
            }
            return entry.Kind == FileKind::Directory ? EISDIR : NotRegularFile;
        }
        if (step == LinkChainMax) return ELOOP;
        FileIdentity directory;
        error = DirectoryIdentity(*place.Directory, directory);
        if (error != 0) return error;
        if (!LinkAllowedIn(directory.Mode, directory.Owner, entry.Owner, OwnUserId())) return ForeignLink;
        if (!LinkTrusted(entry.Owner, OwnUserId())) {
            if (untrusted && untrustedOwner != entry.Owner) return ForeignLink;
            untrusted = true;
            untrustedOwner = entry.Owner;
        }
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
            Assign(Next, place.DirectoryText);
            Append(Next, parts.Directory);
        }
        if (Next.Overflow) return ENAMETOOLONG;
        // A target without a directory part lies beside its link, whose
        // text stays the place's.
        std::string_view text = place.DirectoryText;
        if (!parts.Directory.empty()) {
            // linked may be the directory the link lies in: the new one is
            // opened beside it before it is let go.
            HostDirectory opened{};
            error = OpenDirectoryAt(*place.Directory, parts.Directory, opened);
            if (error != 0) return error;
            CloseDirectory(linked);
            linked = opened;
            place.Directory = &linked;
            Assign(linkedText, Next);
            text = View(linkedText);
        }
        error = NameOutputPlace(place, *place.Directory, text, parts.Name);
        if (error != 0) return error;
    }
}

HostError OpenFileByPath(std::string_view path, bool write, int& descriptor, FileIdentity& identity) {
    static HostDirectory Base{};
    static HostDirectory Linked{};
    static PathString LinkedText;
    static OutputPlace Found;
    if (path.size() > PathMax) return ENAMETOOLONG;
    DirectoryAndName parts = SplitDirectoryName(path);
    // A bare name lies in the start-up directory, which the host holds.
    int error = parts.Directory.empty() ? 0 : OpenDirectory(parts.Directory, Base);
    if (error == 0) error = ResolveOutputName(Base, parts.Directory, parts.Name, Linked, LinkedText, Found);
    // Handed the look the rule was applied to, the open takes no other file
    // put there since.
    identity = Found.Found ? Found.Entry : FileIdentity{};
    if (error == 0) error = OpenFileAt(*Found.Directory, Found.Name.Text, write, false, descriptor, identity);
    CloseDirectory(Base);
    CloseDirectory(Linked);
    return error;
}
