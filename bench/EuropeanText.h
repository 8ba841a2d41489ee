// Deterministic mixed European UTF-8 prose for the benchmarks: French,
// German, Spanish, Portuguese, Polish and Czech words with their accents,
// Greek and Russian words, typographic apostrophes (l’été), words in every
// casing; about half of its letters lie outside ASCII.
#pragma once

#include "MixedText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

inline const char* const EuropeanWords[] = {
    // Latin letters, with accents
    "été", "élan", "naïve", "façade", "café", "crème", "brûlée", "déjà", "où", "garçon", "l’été", "aujourd’hui",
    "qu’il", "c’est", "straße", "größe", "über", "mädchen", "schön", "müller", "fußgänger", "österreich",
    "señor", "niño", "mañana", "corazón", "acción", "pingüino", "ação", "coração", "pão", "irmã", "łódź",
    "źródło", "żółw", "gęś", "kraków", "příliš", "žluťoučký", "kůň", "úpěl", "ďábelské", "ódy", "the",
    "and", "of", "don’t", "it’s", "rock’n’roll", "o’neil", "file", "letter", "über-all", "3ème", "1ª",
    // Greek
    "καλημέρα", "κόσμε", "ελληνικά", "γλώσσα", "Αθήνα", "θάλασσα", "ψυχή", "ΣΊΣΥΦΟΣ", "ὀδυσσεύς", "ἀρετή",
    "λόγος", "φιλοσοφία", "ΐ", "ευχαριστώ",
    // Cyrillic
    "привет", "мир", "москва", "ёлка", "щука", "съезд", "жизнь", "чай", "юг", "ЭТО", "пример", "текста",
    "україна", "їжак", "ґанок", "српски", "ђак", "љубав",
};
constexpr size_t EuropeanWordCount = sizeof EuropeanWords / sizeof EuropeanWords[0];

// One word in one of a few casings, and what follows it. Only its ASCII
// letters are changed here; the others keep the case they are written in.
inline size_t EuropeanToken(TextRandom& rng, uint8_t* out, int& wordsOnLine) {
    const char* w = EuropeanWords[rng.Below(EuropeanWordCount)];
    size_t n = std::strlen(w);
    uint32_t style = rng.Below(100);
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = static_cast<uint8_t>(w[i]);
        bool upper = style < 60 ? false : style < 80 ? i == 0 : style < 92;
        if (upper && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
        out[i] = c;
    }
    static const char* const After[] = {" ", " ", " ", " ", " ", " ", ", ", ". ", "; ", " – ", "! ", "? ",
                                        " «", "» ", " „", "“ ", " 1984 ", "…"};
    constexpr size_t AfterCount = sizeof After / sizeof After[0];
    const char* sep = ++wordsOnLine >= 10 + static_cast<int>(rng.Below(4)) ? (wordsOnLine = 0, ".\n")
                                                                             : After[rng.Below(AfterCount)];
    size_t s = std::strlen(sep);
    std::memcpy(out + n, sep, s);
    return n + s;
}

// Fills n bytes with whole tokens; where the next does not fit, spaces.
inline void FillEuropeanText(TextRandom& rng, int& wordsOnLine, uint8_t* out, size_t n) {
    uint8_t token[128];
    for (size_t pos = 0; pos < n;) {
        size_t t = EuropeanToken(rng, token, wordsOnLine);
        if (t > n - pos) {
            t = n - pos;
            std::memset(token, ' ', t);
        }
        std::memcpy(out + pos, token, t);
        pos += t;
    }
}
