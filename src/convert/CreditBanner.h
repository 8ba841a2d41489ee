// The normal end of both programs.
#pragma once

[[noreturn]] void ShowCreditsAndExit();
