// The one kind of failure from a host call up to the report that names
// it: 0 for none, else the host's own error (errno; a Windows error mapped
// once where its call fails, HostErrors-win32.h) or one of the program's
// own refusals (HostReason.h). The DOS codes of the runtime error report
// and the statuses are made from it there alone (files/DosErrors.h).
#pragma once

using HostError = int;

// A call's value with its error; Value means something only where Error
// is 0.
template <typename T>
struct HostResult {
    T Value;
    HostError Error;
};
