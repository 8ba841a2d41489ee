// The directory search: the regular files of one directory, one at a time.
#pragma once

#include "platform/ShortString.h"

#include <cstdint>

struct SearchRecord {
    int Descriptor = -1;    // the directory being read
    int BufferUsed = 0;     // bytes of directory entries waiting
    int BufferNext = 0;     // the next entry among them
    int64_t Size = 0;
    NameString Name;
};

// First match of pattern (a directory followed by the mask "*.*") into rec.
// Every regular file matches, hidden ones among them; directories never.
void FindFirstFile(std::string_view pattern, SearchRecord& rec);
void FindNextFile(SearchRecord& rec);
// Ends a search before its last match, giving the directory back.
void FindClose(SearchRecord& rec);
// 0 found; DosPathNotFound or DosNoMoreFiles (platform/files/DosErrors.h);
// any other DOS code ends a scan too.
int SearchError();
// Why the directory did not open, as the host's errno (EACCES for a file
// this user may not read); 0 when it did.
int SearchHostError();
// Fails the search as for a path too long for the host (ENAMETOOLONG).
void SearchPathTooLong();
