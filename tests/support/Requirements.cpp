/*
 * Answers what the machine offers the tests by asking the environment and the shell.
 */
#include "support/Requirements.h"

#include <cstdlib>
#include <cstring>

bool InContinuousIntegration() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

bool HaveTool(const char* name) {
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool CanTrace() {
    // Tried once per process, then remembered; tracing true shows that ptrace is permitted too.
    static const bool Can = HaveTool("strace") && std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0;
    return Can;
}
