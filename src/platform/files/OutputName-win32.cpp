#include "platform/files/OutputName.h"

#include <cerrno>

// Windows links (symbolic links, junctions) are not followed: an output
// name that is one is refused, and nothing is made where it points.
HostError ResolveOutputName(const HostDirectory& base, std::string_view baseText, std::string_view name,
                      HostDirectory&, PathString&, OutputPlace& place) {
    place.Directory = &base;
    place.DirectoryText = baseText;
    place.Found = false;
    Assign(place.Name, name);
    if (place.Name.Overflow || baseText.size() + name.size() > PathMax) return ENAMETOOLONG;
    FileIdentity identity;
    int error = LookAt(base, place.Name.Text, identity);
    // Nothing there (or nothing to tell): the pass makes or refuses it.
    if (error != 0) return 0;
    return identity.Kind == FileKind::Link ? ELOOP : 0;
}

// Windows takes the path whole; no link of its is another user's to judge.
HostError OpenFileByPath(std::string_view path, bool write, int& descriptor, FileIdentity& identity) {
    static char Text[PathMax + 1];
    if (path.size() > PathMax) return ENAMETOOLONG;
    path.copy(Text, path.size());
    Text[path.size()] = '\0';
    return OpenFileAt(HostDirectory{}, Text, write, true, descriptor, identity);
}
