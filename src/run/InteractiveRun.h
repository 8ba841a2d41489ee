// The job loop: files from the picker, one pass each, until Esc.
#pragma once

#include "run/RunSettings.h"

[[noreturn]] void InteractiveRun(const RunSettings& settings);
