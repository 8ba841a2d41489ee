// The job loop: files from the picker, one pass each, until Esc.
#pragma once

#include "convert/RunSettings.h"

[[noreturn]] void InteractiveRun(const RunSettings& settings);
