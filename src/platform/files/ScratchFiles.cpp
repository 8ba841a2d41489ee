#include "platform/files/ScratchFiles.h"

#include "platform/SignalHold.h"
#include "platform/files/ScratchHost.h"

#include <cerrno>

namespace {

// Read at an abnormal end (a signal handler, a console's control
// handler): changed only with the ending signals held.
ScratchFile* volatile Listed = nullptr;

void Unlink(ScratchFile& scratch) {
    ScratchFile* volatile* at = &Listed;
    while (*at != nullptr && *at != &scratch) at = &(*at)->Next;
    if (*at == &scratch) *at = scratch.Next;
    scratch.Next = nullptr;
    scratch.Listed = false;
}

}  // namespace

HostError CreateScratch(ScratchFile& scratch, const HostDirectory& dir, std::string_view name, uint32_t permissions) {
    if (scratch.Listed) RemoveScratch(scratch);
    Assign(scratch.Name, name);
    if (scratch.Name.Overflow) return ENAMETOOLONG;
    scratch.Directory = &dir;
    // Held, so that no signal or Ctrl-C comes between the file's creation
    // and its place on the list.
    HoldSignals();
    int error = CreateFileAt(dir, scratch.Name.Text, permissions, scratch.Descriptor);
    scratch.Writing = error == 0;
    if (error == 0) {
        scratch.Next = Listed;
        scratch.Listed = true;
        Listed = &scratch;
    } else {
        scratch.Descriptor = 0;
    }
    ReleaseSignals();
    return error;
}

void ForgetScratch(ScratchFile& scratch) {
    HoldSignals();
    if (scratch.Listed) Unlink(scratch);
    ReleaseSignals();
}

HostError RemoveScratch(ScratchFile& scratch) {
    HoldSignals();
    if (scratch.Writing) CloseScratchDescriptor(scratch.Descriptor);
    scratch.Writing = false;
    int error = 0;
    if (scratch.Listed) {
        error = DeleteScratchName(scratch);
        Unlink(scratch);
    }
    ReleaseSignals();
    return error;
}

void RemoveEveryScratch() {
    // Only the names: descriptors are the end's to close.
    for (ScratchFile* s = Listed; s != nullptr; s = s->Next) DeleteScratchName(*s);
    Listed = nullptr;
}
