#include "platform/QuotedName.h"

#include "platform/Utf8Decode.h"

#include <cstdint>

namespace {

// The length of the printable character at p (n bytes left), or 0 when the
// byte there is none: a control, DEL, a C1 control, a line or paragraph
// separator, a bidirectional control (the marks too: each can reorder the
// text beside it on the line), or no valid UTF-8.
size_t PrintableLength(const uint8_t* p, size_t n) {
    char32_t c;
    int length = DecodeUtf8(p, n, c);
    if (length == 0 || c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return 0;
    if (c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return 0;
    if (c == 0x200E || c == 0x200F || c == 0x061C) return 0;
    return static_cast<size_t>(length);
}

// Bytes the shell acts on anywhere in a word, and in double quotes.
bool ShellSpecial(char c) {
    switch (c) {
    case ' ': case '!': case '"': case '$': case '&': case '\'': case '(': case ')': case '*': case ';':
    case '<': case '=': case '>': case '?': case '[': case '\\': case '^': case '`': case '|':
        return true;
    default: return false;
    }
}

bool SpecialInDoubleQuotes(char c) { return c == '"' || c == '$' || c == '`' || c == '\\' || c == '!'; }

struct Out {
    char* Data;
    size_t Length = 0;
    void Add(std::string_view text) {
        for (char c : text) Data[Length++] = c;
    }
    void Add(char c) { Data[Length++] = c; }
};

void AddEscape(Out& out, uint8_t b) {
    static constexpr char Letters[] = "abtnvfr";  // 7 to 13
    out.Add('\\');
    if (b >= 7 && b <= 13) {
        out.Add(Letters[b - 7]);
        return;
    }
    out.Add(static_cast<char>('0' + (b >> 6)));
    out.Add(static_cast<char>('0' + ((b >> 3) & 7)));
    out.Add(static_cast<char>('0' + (b & 7)));
}

// Printable runs in single quotes, a quote as \', every other byte escaped
// in $'...'.
void QuoteWithEscapes(std::string_view name, Out& out) {
    enum { Single, Dollar, Outside } state = Single;
    out.Add('\'');
    const uint8_t* p = reinterpret_cast<const uint8_t*>(name.data());
    size_t n = name.size();
    while (n > 0) {
        size_t printable = PrintableLength(p, n);
        if (printable == 0) {
            if (state == Single) out.Add("'$'");
            else if (state == Outside) out.Add("$'");
            state = Dollar;
            AddEscape(out, p[0]);
            ++p;
            --n;
            continue;
        }
        if (p[0] == '\'') {
            if (state == Single) out.Add("'\\''");
            else if (state == Dollar) out.Add("'\\'"), state = Outside;
            else out.Add("\\'");
        } else {
            if (state == Dollar) out.Add("''");
            else if (state == Outside) out.Add('\'');
            state = Single;
            out.Add(std::string_view(reinterpret_cast<const char*>(p), printable));
        }
        p += printable;
        n -= printable;
    }
    if (state != Outside) out.Add('\'');
}

}  // namespace

size_t QuoteName(std::string_view name, char* data) {
    Out out{data};
    if (name.empty()) {
        out.Add("''");
        return out.Length;
    }
    bool special = false, printable = true, quote = false, doubleSafe = true;
    // "~" and "#" start a shell's home or comment only at the front; a lone
    // brace opens or closes a group.
    if (name[0] == '~' || name[0] == '#' || name == "{" || name == "}") special = true;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(name.data());
    for (size_t at = 0; at < name.size();) {
        size_t length = PrintableLength(p + at, name.size() - at);
        if (length == 0) {
            printable = false;
            break;
        }
        char c = name[at];
        if (ShellSpecial(c)) special = true;
        if (c == '\'') quote = true;
        else if (SpecialInDoubleQuotes(c)) doubleSafe = false;
        at += length;
    }
    if (printable && !special) {
        out.Add(name);
    } else if (printable && quote && doubleSafe) {
        out.Add('"');
        out.Add(name);
        out.Add('"');
    } else {
        QuoteWithEscapes(name, out);
    }
    return out.Length;
}
