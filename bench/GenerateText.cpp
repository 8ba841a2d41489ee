// generate_text BYTES OUTPUT: writes BYTES bytes of the benchmarks' mixed-case
// text, the same bytes on every run.
#include "MixedText.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: generate_text BYTES OUTPUT\n");
        return 2;
    }
    unsigned long long total = std::strtoull(argv[1], nullptr, 10);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    static uint8_t block[1 << 20];
    TextRandom rng;
    for (unsigned long long done = 0; done < total;) {
        size_t n = total - done < sizeof block ? static_cast<size_t>(total - done) : sizeof block;
        FillMixedText(rng, block, n);
        if (std::fwrite(block, 1, n, out) != n) {
            std::perror(argv[2]);
            return 1;
        }
        done += n;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
