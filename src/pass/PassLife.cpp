#include "pass/Pass.h"

#include "fileio/HandleFiles.h"

namespace {

void CloseBoth(Pass& pass) {
    if (pass.ReplacedDescriptor >= 0 && pass.ReplacedDescriptor != DescriptorOfHandle(pass.InHandle))
        HandleClose(HandleOfDescriptor(pass.ReplacedDescriptor));
    pass.ReplacedDescriptor = -1;
    if (pass.InHandle >= 1) HandleClose(pass.InHandle);
    if (pass.OutHandle >= 1) HandleClose(pass.OutHandle);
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
    pass.NamedDirectory = nullptr;
}

void EndPass(Pass& pass) {
    CloseDirectory(pass.BaseDirectory);
    CloseDirectory(pass.LinkedDirectory);
}

// A pass that fails after its output exists takes that output away again,
// so every existing file stays exactly as it was.
bool FailPass(Pass& pass, PassEnd end, int dosCode, int hostError) {
    CloseBoth(pass);
    int left = RemoveScratch(pass.Scratch);
    EndPass(pass);
    pass.Outcome = {end, dosCode, hostError, left};
    return false;
}
