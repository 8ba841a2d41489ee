#include "pass/Pass.h"

#include "platform/files/HostFiles.h"

namespace {

void CloseBoth(Pass& pass) {
    if (pass.ReplacedDescriptor >= 0 && pass.ReplacedDescriptor != HostDescriptorOf(pass.InHandle))
        HostClose(HostHandleOf(pass.ReplacedDescriptor));
    pass.ReplacedDescriptor = -1;
    if (pass.InHandle >= 1) HostClose(pass.InHandle);
    if (pass.OutHandle >= 1) HostClose(pass.OutHandle);
    pass.InHandle = pass.OutHandle = 0;
    pass.Scratch.Writing = false;  // closed as OutHandle
}

}  // namespace

void PassBegin(Pass& pass) {
    pass.InHandle = pass.OutHandle = 0;
    pass.ReplacedDescriptor = -1;
    pass.OpenedSize = -1;
    pass.Unstarted = 0;
    pass.UsedScratch = false;
    pass.HeldNul = false;
    pass.Unwritten = 0;
    pass.Output.Directory = nullptr;
    pass.Carried = {};
    pass.Outcome = {};
    pass.LeaveUnchanged = pass.Source.LeaveUnchanged;
    pass.Alone = pass.Commit.Kind != CommitKind::IntoGroup;
}

void EndPass(Pass& pass) {
    CloseDirectory(pass.BaseDirectory);
    CloseDirectory(pass.LinkedDirectory);
}

// A pass that fails after its output exists takes that output away again,
// so every existing file stays exactly as it was.
bool FailPass(Pass& pass, PassEnd end, HostError error) {
    CloseBoth(pass);
    int left = RemoveScratch(pass.Scratch);
    EndPass(pass);
    pass.Outcome = {end, error, left};
    return false;
}
