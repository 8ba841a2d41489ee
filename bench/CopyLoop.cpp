// copy_loop INPUT OUTPUT: the floor for a conversion run. The same loop as
// the converter (size taken first, then chunks of 32,767 bytes read into and
// written from one static buffer) with no transform.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: copy_loop INPUT OUTPUT\n");
        return 2;
    }
    constexpr long ChunkSize = 32767;
    static unsigned char buffer[ChunkSize];
    int in = open(argv[1], O_RDONLY);
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0) {
        std::perror("open");
        return 1;
    }
    long remaining = static_cast<long>(lseek(in, 0, SEEK_END));
    lseek(in, 0, SEEK_SET);
    do {
        long count = ChunkSize < remaining ? ChunkSize : remaining;
        if (read(in, buffer, static_cast<size_t>(count)) != count) return 1;
        if (write(out, buffer, static_cast<size_t>(count)) != count) return 1;
        remaining -= ChunkSize;
    } while (remaining > 0);
    close(in);
    return close(out) == 0 ? 0 : 1;
}
