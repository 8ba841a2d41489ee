// The parameters on Windows: the process's UTF-16 command line split by
// the C runtime's rules and kept as UTF-8, so every name inside is UTF-8
// as on Linux. The narrow argv that main gets is in the ANSI code page and
// would lose every character outside it: before main runs, its words are
// replaced by the UTF-8 ones, so every reader of argv sees them.
#include "platform/CommandLine.h"

#include "platform/files/WidePath-win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int WordsMax = 4096;
constexpr int TextRoom = 3 * 32768 + WordsMax;  // a command line is at most 32767 UTF-16 units

int Count = 0;
char** Words0 = nullptr;  // the words CommandLineStart was given
char* Words[WordsMax];
int Lengths[WordsMax];
char Text[TextRoom];
wchar_t Word[32768];

// One parameter from p: spaces and tabs part them; quotes group; 2n
// backslashes before a quote are n and the quote counts, 2n+1 are n and a
// quote taken as it is; "" inside quotes is one quote. The program's own
// name has quotes alone.
const wchar_t* NextWord(const wchar_t* p, int& length, bool programName) {
    length = 0;
    bool quoted = false;
    while (*p != L'\0') {
        if (!quoted && (*p == L' ' || *p == L'\t')) break;
        if (programName) {
            if (*p == L'"') quoted = !quoted;
            else Word[length++] = *p;
            ++p;
            continue;
        }
        if (*p == L'\\') {
            int slashes = 0;
            while (p[slashes] == L'\\') ++slashes;
            if (p[slashes] == L'"') {
                for (int i = 0; i < slashes / 2; ++i) Word[length++] = L'\\';
                p += slashes;
                if (slashes % 2 == 1) {
                    Word[length++] = L'"';
                    ++p;
                }
                continue;
            }
            for (int i = 0; i < slashes; ++i) Word[length++] = L'\\';
            p += slashes;
            continue;
        }
        if (*p == L'"') {
            if (quoted && p[1] == L'"') {
                Word[length++] = L'"';
                p += 2;
                continue;
            }
            quoted = !quoted;
            ++p;
            continue;
        }
        Word[length++] = *p++;
    }
    return p;
}

int Split() {
    const wchar_t* p = GetCommandLineW();
    int used = 0;
    int n = 0;
    bool first = true;
    while (p != nullptr && n < WordsMax) {
        while (*p == L' ' || *p == L'\t') ++p;
        if (*p == L'\0') break;
        int length = 0;
        p = NextWord(p, length, first);
        first = false;
        int bytes = length == 0 ? 0
                                : WideCharToMultiByte(CP_UTF8, 0, Word, length, Text + used, TextRoom - used - 1, nullptr,
                                                      nullptr);
        if (bytes < 0 || (length > 0 && bytes == 0)) break;
        Words[n] = Text + used;
        Lengths[n] = bytes;
        used += bytes;
        Text[used++] = '\0';
        ++n;
    }
    return n;
}

// The runtime's argv takes the UTF-8 words when both splits agree.
bool TakeUtf8Words() {
    int n = Split();
    if (n != __argc || __argv == nullptr) return false;
    for (int i = 0; i < n; ++i) __argv[i] = Words[i];
    return true;
}

const bool Utf8Words = TakeUtf8Words();

// A parameter that is a pattern naming exactly one file names that file
// (a pattern of many, or of none, stays as it is and names no file).
void TakeSingleMatches() {
    static char Singles[1 << 16];
    size_t used = 0;
    for (int n = 1; n <= Count; ++n) {
        std::string_view word(Words0[n], std::strlen(Words0[n]));
        if (PatternMatches(word) != 1) continue;
        std::string_view match = PatternMatch(0);
        if (used + match.size() + 1 > sizeof Singles) break;
        std::memcpy(Singles + used, match.data(), match.size());
        Singles[used + match.size()] = '\0';
        Words0[n] = Singles + used;
        used += match.size() + 1;
    }
}

}  // namespace

void CommandLineTakeHostWords(int argc, char** argv) {
    if (Utf8Words && argc == __argc) {
        for (int i = 0; i < argc; ++i) argv[i] = Words[i];
    }
}

void CommandLineStart(int argc, char** argv, int skip) {
    if (skip < 0 || argc < 1 + skip) skip = 0;
    Count = argc > 0 ? argc - 1 - skip : 0;
    Words0 = argv + skip;
    TakeSingleMatches();
}

int ArgCount() { return Count; }

std::string_view ArgView(int n) {
    if (n < 1 || n > Count || Words0 == nullptr) return {};
    return std::string_view(Words0[n], std::strlen(Words0[n]));
}

// Patterns: neither cmd nor PowerShell expands * and ?, so the program does,
// as Windows programs do for themselves.
namespace {

// The matches of one word: their text and their places, each in space
// reserved once and taken as it fills, given back for the next word.
constexpr SIZE_T Reserved = SIZE_T{1} << 30;
constexpr SIZE_T Step = SIZE_T{1} << 20;

struct Region {
    char* Base;
    SIZE_T Used;
    SIZE_T Committed;
};

Region MatchText{};
Region MatchPlaces{};
int MatchCount = 0;

char* ReserveIn(Region& region, SIZE_T bytes) {
    if (region.Base == nullptr) {
        region.Base = static_cast<char*>(VirtualAlloc(nullptr, Reserved, MEM_RESERVE, PAGE_READWRITE));
        if (region.Base == nullptr) return nullptr;
    }
    if (region.Used + bytes > Reserved) return nullptr;
    while (region.Used + bytes > region.Committed) {
        if (VirtualAlloc(region.Base + region.Committed, Step, MEM_COMMIT, PAGE_READWRITE) == nullptr) return nullptr;
        region.Committed += Step;
    }
    char* at = region.Base + region.Used;
    region.Used += bytes;
    return at;
}

std::string_view* Matches() { return reinterpret_cast<std::string_view*>(MatchPlaces.Base); }

wchar_t Folded(wchar_t c) {
    wchar_t one[2] = {c, L'\0'};
    CharUpperW(one);
    return one[0];
}

// The mask against a whole name, without case; "*.*" is every name, as
// on DOS. The system's own search matches the short 8.3 names too, which
// no one sees: each long name it gives is matched again here.
bool MaskMatches(const wchar_t* mask, const wchar_t* name) {
    if (std::wcscmp(mask, L"*.*") == 0) return true;
    const wchar_t* star = nullptr;
    const wchar_t* resume = nullptr;
    while (*name != L'\0') {
        if (*mask == L'*') {
            star = mask++;
            resume = name;
        } else if (*mask == L'?' || (*mask != L'\0' && Folded(*mask) == Folded(*name))) {
            ++mask;
            ++name;
        } else if (star != nullptr) {
            mask = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*mask == L'*') ++mask;
    return *mask == L'\0';
}

// The order dir gives on NTFS: the names' code units, without case.
bool Before(std::string_view a, std::string_view b) {
    wchar_t x[NameMax + 1], y[NameMax + 1];
    int m = MultiByteToWideChar(CP_UTF8, 0, a.data(), static_cast<int>(a.size()), x, NameMax);
    int n = MultiByteToWideChar(CP_UTF8, 0, b.data(), static_cast<int>(b.size()), y, NameMax);
    return CompareStringOrdinal(x, m, y, n, TRUE) == CSTR_LESS_THAN;
}

wchar_t Folder[WidePathMax + 1];
wchar_t Search[HostPathMax + 1];
wchar_t Mask[WidePathMax + 1];

}  // namespace

int PatternMatches(std::string_view word) {
    MatchText.Used = 0;
    MatchPlaces.Used = 0;
    MatchCount = 0;
    size_t cut = word.find_last_of("/\\");
    std::string_view folder = cut == std::string_view::npos ? std::string_view() : word.substr(0, cut + 1);
    std::string_view mask = word.substr(folder.size());
    if (mask.find_first_of("*?") == std::string_view::npos) return 0;
    // A pattern in the folder's part is no pattern here: the name stands.
    if (folder.find_first_of("*?") != std::string_view::npos) return 0;
    if (!WidePath(folder.empty() ? std::string_view(".\\") : folder, Folder) || !WidePath(mask, Mask) ||
        !FullHostPath(Folder, Search))
        return 0;
    size_t length = std::wcslen(Search);
    size_t units = std::wcslen(Mask);
    if (length > 0 && Search[length - 1] != L'\\') Search[length++] = L'\\';
    if (length + units > HostPathMax) return 0;
    std::wmemcpy(Search + length, Mask, units + 1);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(Search, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return 0;
    constexpr DWORD Unlisted = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
    do {
        if ((found.dwFileAttributes & Unlisted) || !MaskMatches(Mask, found.cFileName)) continue;
        char name[NameMax + 1];
        int n = NarrowPath(found.cFileName, static_cast<int>(std::wcslen(found.cFileName)), name, sizeof name);
        if (n <= 0) continue;
        char* at = ReserveIn(MatchText, folder.size() + static_cast<size_t>(n));
        auto* place = reinterpret_cast<std::string_view*>(ReserveIn(MatchPlaces, sizeof(std::string_view)));
        if (at == nullptr || place == nullptr) break;
        std::memcpy(at, folder.data(), folder.size());
        std::memcpy(at + folder.size(), name, static_cast<size_t>(n));
        *place = std::string_view(at, folder.size() + static_cast<size_t>(n));
        ++MatchCount;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    if (MatchCount == 0) return 0;
    std::sort(Matches(), Matches() + MatchCount,
              [](std::string_view a, std::string_view b) { return Before(a.substr(a.find_last_of("/\\") + 1), b.substr(b.find_last_of("/\\") + 1)); });
    return MatchCount;
}

std::string_view PatternMatch(int n) {
    if (n < 0 || n >= MatchCount) return {};
    return Matches()[n];
}
