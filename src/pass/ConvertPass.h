// The whole pass, its steps in their order.
#pragma once

#include "pass/Pass.h"

// Converts pass.InputPath into pass.OutputName (or standard input into
// standard output, as pass.TextIn and TextOut say) and gives the outcome;
// it never ends the program.
PassOutcome ConvertPass(Pass& pass);
// The chunks of a file without holes, to its end (or to a NUL byte, where
// the pass watches for one), with the meter where the console allows it.
bool ChunkLoop(Pass& pass);
