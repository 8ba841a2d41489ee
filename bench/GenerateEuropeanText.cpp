// generate_european_text BYTES OUTPUT: writes BYTES bytes of mixed European
// UTF-8 prose, the same bytes on every run: French, German, Spanish,
// Portuguese, Polish and Czech words with their accents, Greek and Russian
// words, typographic apostrophes (l’été), words in every casing; about half
// of its letters lie outside ASCII. The file ends on a whole character.
#include "MixedText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const Words[] = {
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
constexpr size_t WordCount = sizeof Words / sizeof Words[0];

// One word in one of a few casings, and what follows it. Only its ASCII
// letters are changed here; the others keep the case they are written in.
size_t Token(TextRandom& rng, uint8_t* out, int& wordsOnLine) {
    const char* w = Words[rng.Below(WordCount)];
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: generate_european_text BYTES OUTPUT\n");
        return 2;
    }
    unsigned long long total = std::strtoull(argv[1], nullptr, 10);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    TextRandom rng;
    int wordsOnLine = 0;
    uint8_t token[128];
    for (unsigned long long done = 0; done < total;) {
        size_t n = Token(rng, token, wordsOnLine);
        // The last token is spaces where a whole one does not fit.
        if (n > total - done) {
            n = static_cast<size_t>(total - done);
            std::memset(token, ' ', n);
        }
        if (std::fwrite(token, 1, n, out) != n) {
            std::perror(argv[2]);
            return 1;
        }
        done += n;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
