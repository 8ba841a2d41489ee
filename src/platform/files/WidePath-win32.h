// Names cross to the host as UTF-16; inside the programs they are UTF-8.
#pragma once

#include <windows.h>

#include <string_view>

constexpr int WidePathMax = 4096;  // a PathMax path of UTF-8 takes no more

// Converts text into wide (WidePathMax + 1 units); false for text that is
// not UTF-8 or does not fit, which names no file the host could open.
inline bool WidePath(std::string_view text, wchar_t* wide) {
    if (text.empty()) {
        wide[0] = L'\0';
        return true;
    }
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide,
                                WidePathMax);
    if (n <= 0) return false;
    wide[n] = L'\0';
    return true;
}

// The other way, into text (room bytes); the length, or -1.
inline int NarrowPath(const wchar_t* wide, int units, char* text, int room) {
    if (units == 0) return 0;
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, units, text, room, nullptr, nullptr);
    return n > 0 ? n : -1;
}

// Room for a path in the host's long form: "\\?\UNC\" before the rest.
constexpr int HostPathMax = WidePathMax + 8;

// path as the host's calls take it whatever its length: full, "\" its only
// separator, "." and ".." folded, and marked "\\?\" so that no call cuts it
// at 260 units (and "\\?\UNC\" for a share). Into out (HostPathMax + 1
// units); false when it does not fit.
inline bool FullHostPath(const wchar_t* path, wchar_t* out) {
    if (path[0] == L'\\' && path[1] == L'\\' && path[2] == L'?' && path[3] == L'\\') {
        size_t n = 0;
        while (path[n] != L'\0') ++n;
        if (n > static_cast<size_t>(HostPathMax)) return false;
        for (size_t i = 0; i <= n; ++i) out[i] = path[i];
        return true;
    }
    // The folding is text alone, so it takes any length here.
    static wchar_t folded[HostPathMax + 1];
    DWORD n = GetFullPathNameW(path, WidePathMax + 1, folded, nullptr);
    if (n == 0 || n > WidePathMax) return false;
    bool share = folded[0] == L'\\' && folded[1] == L'\\';
    // A device's own path ("\\.\CON") stays as it is.
    if (share && (folded[2] == L'.' || folded[2] == L'?') && folded[3] == L'\\') {
        for (DWORD i = 0; i <= n; ++i) out[i] = folded[i];
        return true;
    }
    const wchar_t* mark = share ? L"\\\\?\\UNC" : L"\\\\?\\";
    size_t used = 0;
    while (mark[used] != L'\0') {
        out[used] = mark[used];
        ++used;
    }
    for (DWORD i = share ? 1 : 0; i <= n; ++i) out[used++] = folded[i];
    return true;
}

// Whether text has the host's pattern characters, which no name has.
inline bool HasPattern(const wchar_t* text) {
    for (; *text != L'\0'; ++text)
        if (*text == L'*' || *text == L'?') return true;
    return false;
}
