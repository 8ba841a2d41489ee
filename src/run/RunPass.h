// One file of the run through a pass, and what its outcome means to the
// run.
#pragma once

#include "run/RunSettings.h"

// Converts inputDir + fileName as the settings say. A failed pass ends the
// run with its message and ExitFailed; an output that could not take its
// name leaves the host's error for the next CheckIo, as any failed I/O.
void RunPass(const RunSettings& settings, const PathString& inputDir, const PathString& fileName);
