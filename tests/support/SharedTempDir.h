// A temporary directory that another user can reach as well: the tests that
// run a program as nobody need every directory above theirs to let that user
// through, which a private $TMPDIR (one in a home of mode 0700) does not.
#pragma once

#include "support/ProgramRun.h"
#include "support/Requirements.h"

#include <string>

// Every directory from / down to path lets other users pass (search
// permission for others), and path is one.
bool EveryUserCanEnter(const std::string& path);

// The first of $TMPDIR, /tmp and /var/tmp that every user can enter and the
// suite may write in; empty when there is none.
std::string TemporaryRootForEveryUser();

// A TempDir under that root, which other users may pass through (mode 0711)
// but not list. Where there is no such root it is made under $TMPDIR all the
// same, so that it always has a name: Reachable() then says no.
class SharedTempDir : public TempDir {
public:
    SharedTempDir();
    bool Reachable() const { return EveryUserCanEnter(Path()); }
};

// Skips the test (fails it in CI) when the directory is out of other users'
// reach.
#define SKIP_UNLESS_REACHABLE(dir)                                                                     \
    SKIP_UNLESS((dir).Reachable(), "no temporary directory every user can enter: $TMPDIR, /tmp and " \
                                   "/var/tmp are missing or lie under a private directory")
