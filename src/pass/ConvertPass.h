// The whole pass, its steps in their order, for every source and commit.
#pragma once

#include "pass/Pass.h"

// Converts the pass's source into the place its commit names and gives the
// outcome; it never ends the program. Into a group, a Done pass's new text
// may still wait for the group's commit, which reports a failure there
// itself; every other outcome comes after the group's commit.
PassOutcome ConvertPass(Pass& pass);
// The chunks of a file without holes, to its end (or to a NUL byte, where
// the pass refuses binary files), with the meter where the console allows it.
bool ChunkLoop(Pass& pass);
