// The normal end of both programs.
#pragma once

[[noreturn]] void ShowCreditsAndExit();
// The banner alone, on a cleared screen.
void DrawCredits();
