// Who may read a new copy: never anyone who may not read its source.
#pragma once

#include "platform/HostError.h"

// Gives the new file open on copyDescriptor the access of the file open on
// sourceDescriptor: its permission bits less the umask, its group, and its
// access ACL, or no ACL where it has none (an ACL the new file took from
// its directory's default ACL is taken away). Where the group cannot be
// the source's (a setgid directory's group, a group the user is not in),
// the group and others keep only what both had on the source, so that no
// member of either group gains. The new file is expected to have been made
// with no more than its owner's bits, so it is never wider than this at
// any moment. 0, or the host's error of the first step refused: the
// source's ACL unreadable included.
HostError TakeSourceAccess(int sourceDescriptor, int copyDescriptor);
