// Paths on Windows: drive letters, "\" and "/" both taken as separators,
// and full paths given in "/" form ("C:/Users/me/file.txt"), which every
// Windows call takes as well, so the rest of the programs split them as
// on Linux.
#include "platform/files/PathServices.h"

#include "platform/HostErrors-win32.h"
#include "platform/files/WidePath-win32.h"

namespace {

constexpr DWORD DirectoryNotSupported = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED, newer than the headers

wchar_t Wide[WidePathMax + 1];
wchar_t Full[WidePathMax + 1];
wchar_t Host[HostPathMax + 1];
char Narrow[PathMax + 1];

void Unformable(std::string_view p, PathString& full) {
    Assign(full, p);
    full.Overflow = true;
}

}  // namespace

void ExpandPath(std::string_view p, PathString& full) {
    std::string_view given = p.empty() ? std::string_view(".\\") : p;
    if (!WidePath(given, Wide)) return Unformable(p, full);
    DWORD n = GetFullPathNameW(Wide, WidePathMax, Full, nullptr);
    if (n == 0 || n >= WidePathMax) return Unformable(p, full);
    // "." names the directory without a final separator.
    if (p == "." && n > 3 && (Full[n - 1] == L'\\' || Full[n - 1] == L'/')) Full[--n] = L'\0';
    int length = NarrowPath(Full, static_cast<int>(n), Narrow, PathMax);
    if (length < 0) return Unformable(p, full);
    for (int i = 0; i < length; ++i)
        if (Narrow[i] == '\\') Narrow[i] = '/';
    Assign(full, std::string_view(Narrow, static_cast<size_t>(length)));
}

HostError WhyNoFile(std::string_view path, bool write) {
    if (path.empty()) return ENOENT;
    if (!WidePath(path, Wide)) return ErrorOfWindows(ERROR_INVALID_NAME);
    if (HasPattern(Wide)) return ENOENT;
    if (!FullHostPath(Wide, Host)) return ENAMETOOLONG;
    DWORD attributes = GetFileAttributesW(Host);
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastHostError();
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ErrorOfWindows(DirectoryNotSupported);
    if (attributes & FILE_ATTRIBUTE_DEVICE) return ErrorOfWindows(ERROR_BAD_DEVICE);
    if (write && (attributes & FILE_ATTRIBUTE_READONLY)) return EACCES;
    HANDLE h = CreateFileW(Host, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastHostError();
    CloseHandle(h);
    return 0;
}
