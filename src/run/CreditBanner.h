// The normal end of both programs.
#pragma once

// Ends with status, 0 unless the run ends through the banner on a failure
// (the picker gave up on its first directory).
[[noreturn]] void ShowCreditsAndExit(int status = 0);
// The banner alone, on a cleared screen.
void DrawCredits();
