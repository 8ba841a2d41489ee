// Length-counted byte strings of a fixed capacity, kept in static storage.
//
// A text too long for its string is never cut silently: the string keeps
// its first Max bytes and is marked Overflow, and every file operation
// refuses a marked path, since a cut path can name another file.
#pragma once

#include <cstring>
#include <string_view>

constexpr int MaskMax = 5;
// One name of a directory entry: 255 bytes on Linux; on Windows 255 UTF-16
// units, each up to three bytes of UTF-8 (a unit of a pair gives two).
#ifdef _WIN32
constexpr int NameMax = 255 * 3;
#else
constexpr int NameMax = 255;
#endif
constexpr int TextMax = 255;   // general text: parameters, typed lines
constexpr int PathMax = 4095;  // a host path

template <int Max>
struct ShortString {
    int Length = 0;
    bool Overflow = false;
    char Text[Max + 1] = {};  // always NUL-terminated for the host calls
};

using NameString = ShortString<NameMax>;
using TextString = ShortString<TextMax>;
using PathString = ShortString<PathMax>;
using MaskString = ShortString<MaskMax>;

template <int Max>
inline std::string_view View(const ShortString<Max>& s) {
    return std::string_view(s.Text, static_cast<size_t>(s.Length));
}

// A string's text kept elsewhere, for a record that must stay small: the
// bytes are their owner's (a string, a pool of names), NUL-terminated
// there as a string's are, and a cut text keeps its mark. All zero when
// empty, so that records of it lie in zeroed pages.
struct TextView {
    const char* Text = nullptr;
    int Length = 0;
    bool Overflow = false;
};

template <int Max>
inline TextView ViewOf(const ShortString<Max>& s) {
    return {s.Text, s.Length, s.Overflow};
}

inline std::string_view View(const TextView& t) { return std::string_view(t.Text, static_cast<size_t>(t.Length)); }
inline bool IsEmpty(const TextView& t) { return t.Length == 0; }

template <int Max>
inline void Append(ShortString<Max>& s, std::string_view text) {
    size_t room = static_cast<size_t>(Max - s.Length);
    size_t take = text.size() < room ? text.size() : room;
    if (take < text.size()) s.Overflow = true;
    if (take > 0) std::memcpy(s.Text + s.Length, text.data(), take);
    s.Length += static_cast<int>(take);
    s.Text[s.Length] = '\0';
}

template <int Max, int Other>
inline void Append(ShortString<Max>& s, const ShortString<Other>& text) {
    Append(s, View(text));
    if (text.Overflow) s.Overflow = true;
}

template <int Max>
inline void Assign(ShortString<Max>& s, std::string_view text) {
    s.Length = 0;
    s.Overflow = false;
    s.Text[0] = '\0';
    Append(s, text);
}

template <int Max, int Other>
inline void Assign(ShortString<Max>& s, const ShortString<Other>& text) {
    Assign(s, View(text));
    if (text.Overflow) s.Overflow = true;
}

template <int Max>
inline void Clear(ShortString<Max>& s) { Assign(s, std::string_view()); }

template <int Max>
inline bool IsEmpty(const ShortString<Max>& s) { return s.Length == 0; }

// Bytewise by unsigned value; a string that begins another sorts first.
inline int CompareBytes(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c != 0) return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}
