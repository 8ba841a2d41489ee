#include "platform/ParseInteger.h"

namespace {

int DigitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

ParsedInteger Misfit(size_t index) { return {0, static_cast<int>(index) + 1}; }

}  // namespace

// Blanks, a sign, then decimal digits or '$' and hexadecimal ones, and
// nothing after them. The magnitude is gathered as a negative number, the
// one that can reach -2147483648.
ParsedInteger ParseInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    bool hex = i < text.size() && text[i] == '$';
    if (hex) ++i;
    if (i == text.size()) return Misfit(text.size());
    int64_t base = hex ? 16 : 10;
    int64_t limit = negative ? -2147483648LL : -2147483647LL;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        int digit = DigitValue(text[i], hex);
        if (digit < 0) return Misfit(i);
        value = value * base - digit;
        if (value < limit) return Misfit(i);
    }
    return {static_cast<int32_t>(negative ? value : -value), 0};
}
