// The picker's list of one directory's files: names and sizes, filtered
// and sorted by name, kept for the whole run so the same list can be shown
// again after each conversion without searching the disk.
#pragma once

#include "platform/HostError.h"
#include "platform/ShortString.h"

#include <cstdint>
#include <string_view>

constexpr int CatalogueLimit = 800;

struct CatalogueRecord {
    // Entries are numbered 1 to Count, as the user types and sees them;
    // place 0 is unused.
    NameString Names[CatalogueLimit + 1];
    // The directory search's report, kept with the picker's interface,
    // which hands one on with its name; nothing converts by them.
    int64_t Sizes[CatalogueLimit + 1];
    uint16_t Count;
    PathString SearchPath;  // the expanded directory and the mask of the latest scan
    HostError NoDirectoryError;  // why the latest scan found no directory
};

extern CatalogueRecord Catalogue;

enum class ScanOutcome { PathNotFound, Done };

// Refills the catalogue from directory + mask, unless the directory does
// not exist: then the entries stay as they were. Appends a missing final
// "/" to a non-empty directory, in the caller's variable.
ScanOutcome ScanDirectory(PathString& directory, std::string_view mask);
// Ascending by name, bytewise; each size moves with its name.
void SortCatalogue();
