/*
 * Blocks the signals at the outermost hold and unblocks them at the last release; an unmatched
 * release does nothing.
 */
#include "platform/SignalHold.h"

#include "platform/SignalSet-posix.h"

#include <csignal>

namespace {

int HoldDepth = 0;

}  // namespace

void HoldSignals() {
    if (HoldDepth++ > 0) return;
    sigset_t set = HeldSignalSet();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void ReleaseSignals() {
    if (HoldDepth == 0 || --HoldDepth > 0) return;
    sigset_t set = HeldSignalSet();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}
