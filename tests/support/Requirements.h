// What a test needs of the machine, and the one way a test says it is
// missing: skipped with the reason on a developer's machine, failed in CI
// (CI=true), where everything a test needs is installed.
#pragma once

#include <gtest/gtest.h>

#include <string>

// True when the environment says the suite runs in CI (CI=true).
bool InContinuousIntegration();

// A program of that name on the PATH.
bool HaveTool(const char* name);
// strace is installed and may trace here (ptrace is often refused in
// containers).
bool CanTrace();

// Skips the test, with the reason, when what it needs is missing; in CI the
// test fails instead. Use it in a test body or in SetUp.
#define SKIP_UNLESS(have, reason)                                                   \
    do {                                                                            \
        if (!(have)) {                                                              \
            if (InContinuousIntegration()) GTEST_FAIL() << "needed in CI: " << reason; \
            GTEST_SKIP() << reason;                                                 \
        }                                                                           \
    } while (0)

// The usual needs, each with its reason.
#define SKIP_UNLESS_TMUX() SKIP_UNLESS(HaveTool("tmux"), "tmux is not installed")
#define SKIP_UNLESS_STRACE() SKIP_UNLESS(CanTrace(), "strace is not installed or may not trace here")
