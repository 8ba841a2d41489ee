// Deterministic mixed-case prose for the benchmarks: words in every casing,
// contractions, punctuation, digits, line ends and now and then a byte above
// 127, so that every branch of every transform gets its share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct TextRandom {
    uint64_t State = 0x9E3779B97F4A7C15ull;
    uint32_t Next() {  // xorshift64*
        State ^= State >> 12;
        State ^= State << 25;
        State ^= State >> 27;
        return static_cast<uint32_t>((State * 0x2545F4914F6CDD1Dull) >> 32);
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
};

// One word and what follows it; returns its length (at most 48 bytes).
inline size_t NextToken(TextRandom& rng, uint8_t* out, int& wordsOnLine) {
    static const char* const Words[] = {
        "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be", "by",
        "on", "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had",
        "they", "you", "were", "their", "one", "all", "we", "can", "her", "has", "there", "been", "if",
        "more", "when", "will", "would", "who", "so", "no", "don't", "it's", "o'neil", "'tis", "can't",
        "rock'n'roll", "mcdonald", "x", "ray", "conversion", "buffer", "chunk", "file", "letter", "case",
        "words", "program", "directory", "keyboard", "screen", "printer", "yesterday", "throughput"};
    constexpr size_t WordCount = sizeof Words / sizeof Words[0];
    const char* w = Words[rng.Below(WordCount)];
    size_t n = std::strlen(w);
    uint32_t style = rng.Below(100);
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = static_cast<uint8_t>(w[i]);
        bool upper = style < 60 ? false : style < 78 ? i == 0 : style < 90 ? true : (rng.Next() & 1) != 0;
        if (upper && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
        out[i] = c;
    }
    static const char* const After[] = {" ", " ", " ", " ", " ", " ", " ", " ", ", ", ". ", "; ",
                                        ": ", " - ", "-", "! ", "? ", " (", ") ", "\" ", " 1984 ",
                                        " 42nd ", " 3.14 ", "_", " \xe9t\xe9 ", "/"};
    constexpr size_t AfterCount = sizeof After / sizeof After[0];
    const char* sep = ++wordsOnLine >= 12 + static_cast<int>(rng.Below(4))
                          ? (wordsOnLine = 0, rng.Below(8) == 0 ? ".\r\n" : ".\n")
                          : After[rng.Below(AfterCount)];
    size_t s = std::strlen(sep);
    std::memcpy(out + n, sep, s);
    return n + s;
}

// Fills n bytes; the last token is cut off where the space ends.
inline void FillMixedText(TextRandom& rng, uint8_t* out, size_t n) {
    int wordsOnLine = 0;
    uint8_t token[64];
    for (size_t pos = 0; pos < n;) {
        size_t t = NextToken(rng, token, wordsOnLine);
        size_t take = t < n - pos ? t : n - pos;
        std::memcpy(out + pos, token, take);
        pos += take;
    }
}
