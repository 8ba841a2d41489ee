// Holding the ending signals off around a step that must not be cut in
// two: a rename that gives a file its name, a screen drawn half way.
// Nested holds count; the last release lets waiting signals in.
#pragma once

void HoldSignals();
void ReleaseSignals();
