// The number conversion of a typed line against a plain reference: the
// same value for every valid line, a misfit position inside the line (or
// just past it) for every other, and the value 0 with it.
#include "platform/ParseInteger.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Check(bool holds, const char* what, const std::string& text) {
    if (holds) return;
    std::fprintf(stderr, "ParseInteger: %s for \"%s\"\n", what, text.c_str());
    std::abort();
}

// Blanks, a sign, decimal digits or '$' and hex digits, nothing else; a
// signed 32-bit value. Returns false when the line is no such number.
bool Reference(const std::string& s, long long& value) {
    size_t i = s.find_first_not_of(' ');
    if (i == std::string::npos) return false;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == s.size()) return false;
    long long magnitude = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        int d = c >= '0' && c <= '9' ? c - '0'
                : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
        if (d < 0) return false;
        magnitude = magnitude * base + d;
        if (magnitude > 2147483648LL) return false;
    }
    value = negative ? -magnitude : magnitude;
    return value >= -2147483648LL && value <= 2147483647LL;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 300) return 0;  // a typed line holds 255
    std::string text(reinterpret_cast<const char*>(data), size);
    ParsedInteger got = ParseInteger(text);
    long long want = 0;
    bool valid = Reference(text, want);
    Check(got.ErrorPosition >= 0 && got.ErrorPosition <= static_cast<int>(size) + 1, "misfit outside the line", text);
    Check(valid == (got.ErrorPosition == 0), "valid and invalid disagree", text);
    if (valid) {
        Check(got.Value == want, "another value", text);
        // The value written out reads back the same.
        Check(ParseInteger(std::to_string(got.Value)).Value == got.Value, "no round trip", text);
    } else {
        Check(got.Value == 0, "a value beside a misfit", text);
    }
    return 0;
}
