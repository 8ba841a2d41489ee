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
