// The directory search on Windows: FindFirstFileW and FindNextFileW, with
// the host's own matching of the mask (no case, "*.*" for every name, as
// on DOS). Only files: directories, devices and links never match.
#include "platform/files/DirectorySearch.h"

#include "platform/HostErrors-win32.h"
#include "platform/files/PathServices.h"
#include "platform/files/WidePath-win32.h"

// The Windows headers name their calls as ours, through macros.
#undef FindFirstFile
#undef FindNextFile

namespace {

HANDLE Search = INVALID_HANDLE_VALUE;  // one search at a time
WIN32_FIND_DATAW Found;
bool FoundWaiting = false;  // Found holds an entry not yet looked at
wchar_t Given[WidePathMax + 1];
wchar_t Pattern[HostPathMax + 1];

// Ends the search with no match; error says why, where it failed.
void EndSearch(SearchRecord& rec, HostError error) {
    if (Search != INVALID_HANDLE_VALUE) FindClose(Search);
    Search = INVALID_HANDLE_VALUE;
    rec.Descriptor = -1;
    FoundWaiting = false;
    rec.Found = false;
    rec.Error = error;
}

bool TakeEntry(SearchRecord& rec) {
    constexpr DWORD NotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    if (Found.dwFileAttributes & NotAFile) return false;
    // A reparse point is a link only by its tag (the search gives it in
    // dwReserved0): a deduplicated or a cloud file is listed.
    if ((Found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        (Found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || Found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT))
        return false;
    static_assert(NameMax >= 255 * 3, "a name of Windows's takes up to three bytes a unit");
    char name[NameMax + 1];
    int units = 0;
    while (units < MAX_PATH && Found.cFileName[units] != L'\0') ++units;
    int n = NarrowPath(Found.cFileName, units, name, sizeof name);
    if (n <= 0 || n > NameMax) return false;
    Assign(rec.Name, std::string_view(name, static_cast<size_t>(n)));
    rec.Size = (static_cast<int64_t>(Found.nFileSizeHigh) << 32) | Found.nFileSizeLow;
    return true;
}

void Advance(SearchRecord& rec) {
    for (;;) {
        if (!FoundWaiting && !FindNextFileW(Search, &Found)) {
            DWORD e = GetLastError();
            EndSearch(rec, e == ERROR_NO_MORE_FILES ? 0 : ErrorOfWindows(e));
            return;
        }
        FoundWaiting = false;
        if (TakeEntry(rec)) {
            rec.Found = true;
            return;
        }
    }
}

}  // namespace

void FindFirstFile(std::string_view pattern, SearchRecord& rec) {
    EndSearch(rec, 0);
    rec.NoDirectory = false;
    auto [directory, mask] = SplitDirectoryName(pattern);
    if (directory.empty()) directory = ".\\";
    if (!WidePath(directory, Given) || !FullHostPath(Given, Pattern)) {
        SearchPathTooLong(rec);
        return;
    }
    // The directory must be one, whatever the mask finds in it.
    DWORD attributes = GetFileAttributesW(Pattern);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DWORD e = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY;
        bool missing = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_DIRECTORY ||
                       e == ERROR_INVALID_NAME || e == ERROR_BAD_NETPATH;
        rec.NoDirectory = missing;
        rec.Error = ErrorOfWindows(e);
        return;
    }
    int length = 0;
    while (Pattern[length] != L'\0') ++length;
    if (mask.size() > NameMax) {
        rec.Error = 0;  // no name matches a mask longer than any name
        return;
    }
    if (length > 0 && Pattern[length - 1] != L'\\') Pattern[length++] = L'\\';
    if (length + static_cast<int>(mask.size()) > HostPathMax || !WidePath(mask, Pattern + length)) {
        SearchPathTooLong(rec);
        return;
    }
    Search = FindFirstFileExW(Pattern, FindExInfoBasic, &Found, FindExSearchNameMatch, nullptr, 0);
    if (Search == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        if (e != ERROR_FILE_NOT_FOUND && e != ERROR_NO_MORE_FILES) rec.Error = ErrorOfWindows(e);
        return;
    }
    rec.Descriptor = 0;
    FoundWaiting = true;
    Advance(rec);
}

void FindNextFile(SearchRecord& rec) {
    if (Search == INVALID_HANDLE_VALUE || rec.Descriptor < 0) {
        rec.Found = false;
        return;
    }
    Advance(rec);
}

void FindClose(SearchRecord& rec) { EndSearch(rec, 0); }

void SearchPathTooLong(SearchRecord& rec) {
    rec.Found = false;
    rec.NoDirectory = true;
    rec.Error = ENAMETOOLONG;
}
