// The directory search: the regular files of one directory, one at a time.
#pragma once

#include "platform/HostError.h"
#include "platform/ShortString.h"

#include <cstdint>

struct SearchRecord {
    int Descriptor = -1;    // the directory being read
    int BufferUsed = 0;     // bytes of directory entries waiting
    int BufferNext = 0;     // the next entry among them
    int64_t Size = 0;
    NameString Name;
    bool Found = false;        // Name and Size hold a match
    bool NoDirectory = false;  // the directory is not there, or the host takes no such path
    HostError Error = 0;       // why the directory did not open or its reading failed
};

// First match of pattern (a directory followed by the mask "*.*") into rec.
// Every regular file matches, hidden ones among them; directories never.
void FindFirstFile(std::string_view pattern, SearchRecord& rec);
void FindNextFile(SearchRecord& rec);
// Ends a search before its last match, giving the directory back.
void FindClose(SearchRecord& rec);
// Fails the search as for a path too long for the host (ENAMETOOLONG).
void SearchPathTooLong(SearchRecord& rec);
