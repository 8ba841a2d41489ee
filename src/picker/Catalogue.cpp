#include "picker/Catalogue.h"

#include "platform/files/DirectorySearch.h"
#include "platform/files/PathServices.h"

#include <cerrno>

// Value-initialised, so it lies in zeroed pages that a run which never
// lists a directory never touches.
CatalogueRecord Catalogue{};

namespace {

// Files that are never text: pictures, programs, archives. Byte-exact and
// upper case, so "game.exe" is listed.
constexpr std::string_view ExcludedExtensions[] = {".GIF", ".EXE", ".COM", ".ZIP", ".ARC", ".ARJ", ".LZH"};

bool Excluded(std::string_view name) {
    if (name == "." || name == "..") return true;
    if (name.size() < 5) return false;
    std::string_view ending = name.substr(name.size() - 4);
    for (std::string_view e : ExcludedExtensions)
        if (ending == e) return true;
    return false;
}

void SwapEntries(int a, int b) {
    static NameString Held;
    Held = Catalogue.Names[a];
    Catalogue.Names[a] = Catalogue.Names[b];
    Catalogue.Names[b] = Held;
    int64_t size = Catalogue.Sizes[a];
    Catalogue.Sizes[a] = Catalogue.Sizes[b];
    Catalogue.Sizes[b] = size;
}

}  // namespace

ScanOutcome ScanDirectory(PathString& directory, std::string_view mask) {
    static SearchRecord Search;
    static PathString Pattern;
    if (!IsEmpty(directory) && directory.Text[directory.Length - 1] != '/') Append(directory, "/");
    ExpandPath(View(directory), Catalogue.SearchPath);
    Append(Catalogue.SearchPath, mask);
    // The directory is searched as named, from the start-up directory: its
    // full path is for the screen.
    Assign(Pattern, directory);
    Append(Pattern, mask);
    // A path too long for the host cannot name a directory; a cut one could
    // name another.
    if (directory.Overflow || Catalogue.SearchPath.Overflow || Pattern.Overflow) {
        Catalogue.NoDirectoryError = ENAMETOOLONG;
        return ScanOutcome::PathNotFound;
    }
    FindFirstFile(View(Pattern), Search);
    if (Search.NoDirectory) {
        Catalogue.NoDirectoryError = Search.Error;
        return ScanOutcome::PathNotFound;
    }
    Catalogue.Count = 0;
    while (Search.Found && Catalogue.Count < CatalogueLimit) {
        std::string_view name = View(Search.Name);
        if (!Excluded(name)) {
            ++Catalogue.Count;
            Assign(Catalogue.Names[Catalogue.Count], Search.Name);
            Catalogue.Sizes[Catalogue.Count] = Search.Size;
        }
        FindNextFile(Search);
    }
    FindClose(Search);
    return ScanOutcome::Done;
}

// A selection sort that moves the greatest name to the end; only a strictly
// greater name takes the lead, so an already sorted list never changes.
void SortCatalogue() {
    for (int j = Catalogue.Count; j >= 2; --j) {
        int at = 1;
        for (int k = 2; k <= j; ++k)
            if (CompareBytes(View(Catalogue.Names[k]), View(Catalogue.Names[at])) > 0) at = k;
        if (at != j) SwapEntries(at, j);
    }
}
