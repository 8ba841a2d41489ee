// What a test needs of the machine, and the one way a test says it is
// missing: skipped with the reason on a developer's machine, failed in CI
// (CI=true), where everything a test needs is installed.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

// True when the environment says the suite runs in CI (CI=true).
bool InContinuousIntegration();

// A program of that name on the PATH.
bool HaveTool(const char* name);
// strace is installed and may trace here (ptrace is often refused in
// containers).
bool CanTrace();
// The same with strace as its program's grandchild (-DD), so that the
// process a terminal runs is the program itself.
bool CanTraceAsGrandchild();

// Keeps a skip's reason for the summary at the end of the test run, which
// names the Debian package that would run the tests skipped for it.
void NoteSkip(const std::string& reason);
// That package, read off the reason ("tmux is not installed": tmux); empty
// when the reason names none.
std::string PackageForReason(const std::string& reason);

// Skips the test, with the reason, when what it needs is missing; in CI the
// test fails instead. Use it in a test body or in SetUp.
#define SKIP_UNLESS(have, reason)                                                        \
    do {                                                                                 \
        if (!(have)) {                                                                   \
            std::ostringstream skipReason_;                                              \
            skipReason_ << reason;                                                       \
            if (InContinuousIntegration()) GTEST_FAIL() << "needed in CI: " << skipReason_.str(); \
            NoteSkip(skipReason_.str());                                                 \
            GTEST_SKIP() << skipReason_.str();                                           \
        }                                                                                \
    } while (0)

// The usual needs, each with its reason.
#define SKIP_UNLESS_TMUX() SKIP_UNLESS(HaveTool("tmux"), "tmux is not installed")
#define SKIP_UNLESS_STRACE() SKIP_UNLESS(CanTrace(), "strace is not installed or may not trace here")
#define SKIP_UNLESS_STRACE_AS_GRANDCHILD() \
    SKIP_UNLESS(CanTraceAsGrandchild(), "strace cannot trace its grandparent here (ptrace restricted)")
