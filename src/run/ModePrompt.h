// The question of a run without a mode parameter, asked for each file.
#pragma once

// Asks U, D or M until one of them is typed, and gives it in upper case.
char ModePrompt();
