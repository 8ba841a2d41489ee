/*
 * Takes EndingLock only at the outermost hold, since an SRW lock acquired twice by one thread
 * deadlocks.
 */
#include "platform/SignalHold.h"

#include "platform/SignalLock-win32.h"

namespace {

int HoldDepth = 0;  // the main thread's alone

}  // namespace

void HoldSignals() {
    if (HoldDepth++ > 0) return;
    AcquireSRWLockExclusive(&EndingLock);
}

void ReleaseSignals() {
    if (HoldDepth == 0 || --HoldDepth > 0) return;
    ReleaseSRWLockExclusive(&EndingLock);
}
