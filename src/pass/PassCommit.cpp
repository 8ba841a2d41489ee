#include "pass/Pass.h"

#include "platform/files/HostFiles.h"
#include "platform/HostReason.h"
#include "platform/SignalHold.h"
#include "platform/files/CopyAccess.h"
#include "platform/files/ExtendedAttributes.h"

#include <cerrno>

bool SetOutputAttributes(Pass& pass) {
    if (!pass.UsedScratch) {
        // A copy takes its source's mode, group and ACL: no one who may not
        // read the source reads it.
        if (FromStandardInput(pass)) return true;
        HostError reason = TakeSourceAccess(HostDescriptorOf(pass.InHandle), HostDescriptorOf(pass.OutHandle));
        if (reason != 0) return FailPass(pass, PassEnd::WriteFailed, reason);
        return true;
    }
    // The new text takes the old file's owner, mode and extended
    // attributes, in that order (a change of owner clears capabilities, a
    // change of mode an ACL's mask). An attribute that cannot be kept fails
    // the pass: an ACL is never dropped unsaid.
    const FileIdentity& old = pass.Replaced;
    HostError reason = HostSetOwnership(pass.OutHandle, old.Mode, old.Owner, old.Group);
    if (reason == 0) reason = CopyExtendedAttributes(pass.ReplacedDescriptor, HostDescriptorOf(pass.OutHandle));
    // In place the descriptor is the input's, closed with it.
    if (pass.ReplacedDescriptor != HostDescriptorOf(pass.InHandle))
        HostClose(HostHandleOf(pass.ReplacedDescriptor));
    pass.ReplacedDescriptor = -1;
    if (reason != 0) return FailPass(pass, PassEnd::WriteFailed, reason);
    return true;
}

void CloseInput(Pass& pass) {
    if (pass.ReplacedDescriptor >= 0 && pass.ReplacedDescriptor == HostDescriptorOf(pass.InHandle))
        pass.ReplacedDescriptor = -1;
    HostClose(pass.InHandle);
    pass.InHandle = 0;
}

bool SyncOutput(Pass& pass) {
    // Replacement or new, the text is on the disk before it takes its
    // name: a name never stands for an empty file after a power cut.
    HostError error = HostSync(pass.OutHandle);
    if (error != 0) return FailPass(pass, PassEnd::WriteFailed, error);
    return true;
}

bool OutputSynced(Pass& pass, HostError error) {
    if (error != 0) return FailPass(pass, PassEnd::WriteFailed, error);
    return true;
}

bool CloseOutput(Pass& pass) {
    HostError reason = HostClose(pass.OutHandle);
    pass.OutHandle = 0;
    pass.Scratch.Writing = false;
    if (reason != 0) return FailPass(pass, PassEnd::WriteFailed, reason);
    return true;
}

namespace {

// The new text takes the replaced file's name. Where the file system can
// swap two names in one step, it does, and the file then under the
// scratch name is looked at: the file found at the start with the text it
// had, or another program's, which is swapped back at once, so that it
// keeps its name and nothing of it is lost (a power cut between the two
// swaps leaves it whole under the scratch name). Elsewhere one look before
// a plain rename: a file put there between the two is still replaced.
PassEnd Replace(Pass& pass, int& reason, int& left) {
    const HostDirectory& dir = *pass.Output.Directory;
    const char* name = pass.Output.Name.Text;
    const char* scratch = pass.Scratch.Name.Text;
    FileIdentity found;
    reason = LookAt(dir, name, found);
    if (reason == ENOENT) reason = 0;
    if (reason != 0) return PassEnd::WriteFailed;
    // Its text added to (the input's too, in place), its owner or mode
    // changed, or another file in its place.
    if (found.Kind != FileKind::Regular || !Unchanged(found, pass.Replaced)) return PassEnd::Changed;
    reason = ExchangeAt(dir, scratch, name);
    if (ExchangeRefused(reason)) {
        reason = RenameAt(dir, scratch, name);
        // Another program took the file meanwhile and keeps it: it stays
        // as it is, the new text goes.
        if (HeldByAnother(reason)) return PassEnd::Changed;
        if (reason != 0) return PassEnd::RenameFailed;
        ForgetScratch(pass.Scratch);
        return PassEnd::Done;
    }
    if (reason != 0) return PassEnd::RenameFailed;
    // The swap itself moves the change time: the text is what is compared.
    reason = LookAt(dir, scratch, found);
    bool expected = reason == 0 && found.Kind == FileKind::Regular && SameText(found, pass.Replaced);
    int removal = 0;
    if (expected) {
        reason = removal = RemoveAt(dir, scratch);
        if (reason == 0) {
            ForgetScratch(pass.Scratch);
            return PassEnd::Done;
        }
    }
    // Not the file expected, or the old one would stay under the scratch
    // name: swapped back, the new text is the scratch file again.
    int back = ExchangeAt(dir, scratch, name);
    if (back != 0) {
        // Both names hold a whole text: neither is taken away, and the old
        // one stays under the scratch name, said as left.
        ForgetScratch(pass.Scratch);
        reason = back;
        left = removal != 0 ? removal : back;
        return PassEnd::RenameFailed;
    }
    if (!expected && reason == 0) return PassEnd::Changed;
    return PassEnd::RenameFailed;
}

}  // namespace

bool CommitOutput(Pass& pass) {
    // One step gives the output its name: at every moment that name holds
    // the old text or the whole new text (or, for a new output, nothing).
    // The ending signals wait meanwhile, so none takes away a file that has
    // just taken the name.
    HoldSignals();
    int reason = 0;
    int left = 0;
    PassEnd end = PassEnd::Done;
    if (pass.UsedScratch) {
        end = Replace(pass, reason, left);
    } else {
        reason = RenameNoReplaceAt(*pass.Output.Directory, pass.Scratch.Name.Text, pass.Output.Name.Text);
        if (reason == 0) ForgetScratch(pass.Scratch);
        else end = PassEnd::RenameFailed;
    }
    ReleaseSignals();
    if (end == PassEnd::RenameFailed) {
        int removal = RemoveScratch(pass.Scratch);
        EndPass(pass);
        pass.Outcome = {PassEnd::RenameFailed, reason, left != 0 ? left : removal};
        return false;
    }
    if (end != PassEnd::Done) return FailPass(pass, end, reason);
    return true;
}

namespace {

bool SyncOutputDirectory(Pass& pass) {
    // The file is whole under its name once the rename is done, but not
    // for good until its directory is on the disk too: a flush that fails
    // fails the pass, which says the text is converted all the same.
    int error = SyncDirectory(*pass.Output.Directory);
    EndPass(pass);
    if (error != 0) {
        pass.Outcome = {PassEnd::WriteFailed, error, 0, true};
        return false;
    }
    return true;
}

}  // namespace

bool FinishOutput(Pass& pass) {
    if (!SetOutputAttributes(pass)) return false;
    CloseInput(pass);
    if (!SyncOutput(pass) || !CloseOutput(pass) || !CommitOutput(pass)) return false;
    return SyncOutputDirectory(pass);
}
