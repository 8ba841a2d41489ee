// When a symbolic link is followed: one rule for every link a run meets,
// in a directory of a path or at a file's own name, in every form.
//
// A link hands its caller what it leads to. Another user's link could hand
// over a file of a third (root converting a tree that user may write to:
// todo.txt -> /etc/shadow), so a link is followed only where it hands no
// one else's file: the caller's own, root's, or one whose owner also owns
// what it leads to. In a world-writable sticky directory (/tmp) the host's
// own rule for such links holds besides: only the caller's and the
// directory owner's are followed there.
#pragma once

#include <cstdint>

// Links followed in one resolution before it is taken for a loop.
constexpr int LinkChainMax = 40;

constexpr uint32_t RootUser = 0;

// A link followed whatever it leads to.
constexpr bool LinkTrusted(uint32_t linkOwner, uint32_t caller) {
    return linkOwner == caller || linkOwner == RootUser;
}

// The host's rule for links in a world-writable sticky directory.
constexpr bool LinkAllowedIn(uint32_t directoryMode, uint32_t directoryOwner, uint32_t linkOwner, uint32_t caller) {
    constexpr uint32_t Shared = 01000 | 0002;  // sticky, writable by all
    return (directoryMode & Shared) != Shared || linkOwner == caller || linkOwner == directoryOwner;
}

// An untrusted link, once what it leads to is known.
constexpr bool LinkLeadsToOwn(uint32_t linkOwner, uint32_t leadsToOwner) { return linkOwner == leadsToOwner; }
