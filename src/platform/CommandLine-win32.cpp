// The parameters on Windows: the process's UTF-16 command line split by
// the C runtime's rules and kept as UTF-8, so every name inside is UTF-8
// as on Linux. The narrow argv that main gets is in the ANSI code page and
// would lose every character outside it: before main runs, its words are
// replaced by the UTF-8 ones, so every reader of argv sees them.
#include "platform/CommandLine.h"

#include <windows.h>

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
}

int ArgCount() { return Count; }

std::string_view ArgView(int n) {
    if (n < 1 || n > Count || Words0 == nullptr) return {};
    return std::string_view(Words0[n], std::strlen(Words0[n]));
}
