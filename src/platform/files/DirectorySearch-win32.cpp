// The directory search on Windows: FindFirstFileW and FindNextFileW, with
// the host's own matching of the mask (no case, "*.*" for every name, as
// on DOS). Only files: directories, devices and links never match.
#include "platform/files/DirectorySearch.h"

#include "platform/HostErrors-win32.h"
#include "platform/files/DosErrors.h"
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
int Status = DosNoMoreFiles;
int HostError = 0;

void EndSearch(SearchRecord& rec, int status) {
    if (Search != INVALID_HANDLE_VALUE) FindClose(Search);
    Search = INVALID_HANDLE_VALUE;
    rec.Descriptor = -1;
    FoundWaiting = false;
    Status = status;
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
            EndSearch(rec, e == ERROR_NO_MORE_FILES ? DosNoMoreFiles : DosErrorFromErrno(ErrorOfWindows(e)));
            return;
        }
        FoundWaiting = false;
        if (TakeEntry(rec)) {
            Status = 0;
            return;
        }
    }
}

}  // namespace

void FindFirstFile(std::string_view pattern, SearchRecord& rec) {
    EndSearch(rec, DosNoMoreFiles);
    HostError = 0;
    auto [directory, mask] = SplitDirectoryName(pattern);
    if (directory.empty()) directory = ".\\";
    if (!WidePath(directory, Given) || !FullHostPath(Given, Pattern)) {
        SearchPathTooLong();
        return;
    }
    // The directory must be one, whatever the mask finds in it.
    DWORD attributes = GetFileAttributesW(Pattern);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DWORD e = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY;
        bool missing = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_DIRECTORY ||
                       e == ERROR_INVALID_NAME || e == ERROR_BAD_NETPATH;
        Status = missing ? DosPathNotFound : DosErrorFromErrno(ErrorOfWindows(e));
        HostError = ErrorOfWindows(e);
        return;
    }
    int length = 0;
    while (Pattern[length] != L'\0') ++length;
    if (mask.size() > NameMax) {
        Status = DosNoMoreFiles;  // no name matches a mask longer than any name
        return;
    }
    if (length > 0 && Pattern[length - 1] != L'\\') Pattern[length++] = L'\\';
    if (length + static_cast<int>(mask.size()) > HostPathMax || !WidePath(mask, Pattern + length)) {
        SearchPathTooLong();
        return;
    }
    Search = FindFirstFileExW(Pattern, FindExInfoBasic, &Found, FindExSearchNameMatch, nullptr, 0);
    if (Search == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES) {
            Status = DosNoMoreFiles;
            return;
        }
        HostError = ErrorOfWindows(e);
        Status = DosErrorFromErrno(HostError);
        return;
    }
    rec.Descriptor = 0;
    FoundWaiting = true;
    Advance(rec);
}

void FindNextFile(SearchRecord& rec) {
    if (Search == INVALID_HANDLE_VALUE || rec.Descriptor < 0) {
        if (Status == 0) Status = DosNoMoreFiles;
        return;
    }
    Advance(rec);
}

void FindClose(SearchRecord& rec) { EndSearch(rec, DosNoMoreFiles); }

int SearchError() { return Status; }

int SearchHostError() { return HostError; }

void SearchPathTooLong() {
    Status = DosPathNotFound;
    HostError = ENAMETOOLONG;
}
