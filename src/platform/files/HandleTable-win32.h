// The host's handles behind the programs' descriptors: a descriptor is a
// slot of one table; 0 to 2 are standard input, output and error. A
// directory's slot keeps its full path too, since the Windows calls take
// names by path: the directory is held open without sharing its deletion,
// so that path names the same directory for as long as it is held.
#pragma once

#include <windows.h>

constexpr int DescriptorSlots = 128;

// The host handle of a descriptor; INVALID_HANDLE_VALUE for none.
HANDLE HostHandleAt(int descriptor);
// Puts h in a free slot (with the directory's full path, for a directory):
// its descriptor, or -1 when the table is full.
int AdoptHandle(HANDLE h, const wchar_t* directoryPath = nullptr);
// The full path of a directory's descriptor; nullptr for any other.
const wchar_t* DirectoryPathOf(int descriptor);
// Closes the handle and frees the slot; false when the close failed.
bool CloseDescriptor(int descriptor);

// Which file a handle is open on: its volume and its 128-bit file ID.
struct FileKey {
    ULONGLONG Volume;
    BYTE Id[16];
};
// The file-ID query first, which answers on the standard handles under
// wine too; the older query where the file system has no such IDs.
bool FileKeyOf(HANDLE h, FileKey& key);
bool SameKey(const FileKey& a, const FileKey& b);
// A descriptor of this process's own that is open on the file of key (no
// directory, no standard handle); -1 for none.
int DescriptorOpenOn(const FileKey& key);
