// The run: its settings taken from the command line once, then one pass
// for the file named or for each file picked.
#pragma once

#include "run/RunSettings.h"

// The main routine of either program.
int RunProgram(ProgramKind program, int argc, char** argv);
