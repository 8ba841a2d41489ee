// measure [--in FILE] [--out FILE] -- COMMAND ARGS...: runs the command once
// and prints "SECONDS KIB STATUS CPU": the wall time, the peak resident memory
// of the command (from the kernel's account of the child), its exit status
// and the processor time it took (user and system).
// The command's standard input comes from --in (else it is inherited), its
// standard output goes to --out (else to /dev/null).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const char* inPath = nullptr;
    const char* outPath = "/dev/null";
    int i = 1;
    for (; i + 1 < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
        if (std::strcmp(argv[i], "--in") == 0) inPath = argv[i + 1];
        else if (std::strcmp(argv[i], "--out") == 0) outPath = argv[i + 1];
        else break;
    }
    if (i >= argc || std::strcmp(argv[i], "--") != 0 || i + 1 >= argc) {
        std::fprintf(stderr, "usage: measure [--in FILE] [--out FILE] -- COMMAND ARGS...\n");
        return 2;
    }
    char** command = argv + i + 1;
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        if (inPath) {
            int fd = open(inPath, O_RDONLY);
            if (fd < 0 || dup2(fd, 0) < 0) _exit(126);
            close(fd);
        }
        int fd = open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
        close(fd);
        execvp(command[0], command);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) < 0) {
        std::perror("wait4");
        return 1;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("%.6f %ld %d %.6f\n", seconds, usage.ru_maxrss, code, cpu);
    return 0;
}
