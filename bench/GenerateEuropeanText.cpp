// generate_european_text BYTES OUTPUT: writes BYTES bytes of mixed European
// UTF-8 prose, the same bytes on every run: French, German, Spanish,
// Portuguese, Polish and Czech words with their accents, Greek and Russian
// words, typographic apostrophes (l’été), words in every casing; about half
// of its letters lie outside ASCII. The file ends on a whole character.
#include "EuropeanText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
        size_t n = EuropeanToken(rng, token, wordsOnLine);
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
