// Decides from the target parameter whether the run converts one named
// file or lets the user pick files, and where input and output lie.
#pragma once

#include "platform/ShortString.h"

// targetIndex: 2 in caseconv, 1 in mixcase.
void ResolveTarget(int targetIndex, PathString& outputDir, PathString& fileName, bool& directMode);
