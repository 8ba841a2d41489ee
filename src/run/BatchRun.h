// The batch form: every FILE converted in place, one after another, each
// as a single run from inside its directory would convert it.
#pragma once

#include "run/BatchCommandLine.h"
#include "run/RunSettings.h"

// Runs the batch that line names and ends the program: nothing said on
// success, status 1 when a FILE was not converted.
[[noreturn]] void RunBatch(ProgramKind program, const BatchCommandLine& line, int argc, char** argv);
