#include "platform/CommandLine.h"

#include <cstring>

namespace {

int Count = 0;
char** Words = nullptr;

}  // namespace

// The words are the host's already.
void CommandLineTakeHostWords(int, char**) {}

void CommandLineStart(int argc, char** argv, int skip) {
    if (skip < 0 || argc < 1 + skip) skip = 0;
    Count = argc > 0 ? argc - 1 - skip : 0;
    // With skip 2, Words[1] is argv[3], so parameters still count from 1.
    Words = argv + skip;
}

int ArgCount() { return Count; }

std::string_view ArgView(int n) {
    if (n < 1 || n > Count || Words == nullptr) return {};
    return std::string_view(Words[n], std::strlen(Words[n]));
}

// The shell has expanded every pattern already.
int PatternMatches(std::string_view) { return 0; }

std::string_view PatternMatch(int) { return {}; }
