// The lock behind a hold of the ending events: the main thread takes it
// for a step that must not be cut in two, and the console's control
// handler, which runs on a thread of its own, takes it before it ends the
// program, so the step finishes first.
#pragma once

#include <windows.h>

inline SRWLOCK EndingLock = SRWLOCK_INIT;
