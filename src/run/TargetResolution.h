// Decides from the target parameter whether the run converts one named
// file or lets the user pick files, and where input and output lie.
#pragma once

#include "platform/ShortString.h"

// targetIndex: 2 in caseconv, 1 in mixcase.
// inputDir: the file's directory, or the directory to pick from.
void ResolveTarget(int targetIndex, PathString& inputDir, PathString& outputDir, PathString& fileName, bool& directMode);
