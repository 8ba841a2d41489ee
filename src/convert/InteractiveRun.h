// The job loop: files from the picker, one pass each, until Esc.
#pragma once

[[noreturn]] void InteractiveRun();
// Asks U, D or M until one of them is typed.
void ModePrompt();
