#include "pass/Pass.h"

#include "pass/PassGroup.h"
#include "platform/files/HostFiles.h"
#include "platform/HostReason.h"
#include "platform/ProcessId.h"
#include "platform/files/CopyAccess.h"
#include "platform/files/PathServices.h"

#include <cerrno>
#include <cstdio>

namespace {

// Names a pass tries for its scratch file before it gives up.
constexpr int OwnNameTries = 100;
// The run's own scratch names, one number after another.
int OwnNameCount = 0;
int OwnProcess = 0;
// The text of the directory a link at the output's name led to, which the
// pass's place views: one for every pass, since such a pass is committed
// alone (GroupTakes) and its line said before the next pass resolves its
// name.
PathString LinkedText;

// The directory that holds OutputName, opened once for the whole pass
// (or handed in), and the name resolved in it to the entry the pass makes
// or replaces.
HostError ResolveOutput(Pass& pass) {
    DirectoryAndName named = SplitDirectoryName(View(pass.OutputName));
    if (pass.OutputName.Overflow) return ENAMETOOLONG;
    const HostDirectory* base = HeldDirectory(pass.Commit);
    if (base == nullptr) {
        int error = OpenDirectory(named.Directory, pass.BaseDirectory);
        if (error != 0) return error;
        base = &pass.BaseDirectory;
    }
    return ResolveOutputName(*base, named.Directory, named.Name, pass.LinkedDirectory, LinkedText, pass.Output);
}

// The entry opened at the output's place, for the pass: handed the look
// the name's resolution made, the open refuses any other file there since
// (EntryChanged), so it is the one the link rule was applied to.
HostError OpenResolvedEntry(Pass& pass, bool write, int& fd) {
    pass.Replaced = pass.Output.Found ? pass.Output.Entry : FileIdentity{};
    return OpenFileAt(*pass.Output.Directory, pass.Output.Name.Text, write, false, fd, pass.Replaced);
}

// The input as it was named, walked from the start-up directory.
const TextView& InputAsNamed(const Pass& pass) { return IsEmpty(pass.InputName) ? pass.InputPath : pass.InputName; }

// In place the input is the entry the output's name resolves to, opened
// relative to the directory that will take the new text, so the file
// replaced at the end can only be the file read. It opens for reading
// only, so a file left as it is was never open for writing (no watcher
// sees it written, no lease is broken), and the test that it may be
// replaced is made on the open file, with the reason an open for writing
// would give.
bool OpenInPlace(Pass& pass) {
    int error = ResolveOutput(pass);
    int fd = -1;
    if (error == 0) error = OpenResolvedEntry(pass, false, fd);
    if (error == 0) {
        error = WritableCheck(fd);
        if (error != 0) HostClose(HostHandleOf(fd));
    }
    if (error == 0) {
        pass.InHandle = HostHandleOf(fd);
        pass.ReplacedDescriptor = fd;
        pass.OpenedSize = pass.Replaced.Size;
        pass.UsedScratch = true;
        // Named by a path of its own, the file that path leads to must be
        // this one: no link on it that the rule refuses stands for it.
        if (!IsEmpty(pass.InputName) && !SplitDirectoryName(View(pass.InputName)).Directory.empty()) {
            HostResult<int> named = HostOpenForRead(pass.InputName);
            if (named.Error != 0) return FailPass(pass, PassEnd::NotFound, named.Error);
            bool same = HostSameFile(named.Value, pass.InHandle);
            HostClose(named.Value);
            if (!same) return FailPass(pass, PassEnd::Changed);
        }
        return true;
    }
    if (error == EntryChanged) return FailPass(pass, PassEnd::Changed);
    // Why: the input's own reason where it does not open as named, else
    // the output's (a read-only file, a link that leads nowhere usable).
    HostResult<int> in = HostOpenForRead(InputAsNamed(pass));
    if (in.Error != 0) return FailPass(pass, PassEnd::NotFound, in.Error);
    HostClose(in.Value);
    return FailPass(pass, PassEnd::OpenFailed, error);
}

}  // namespace

bool OpenInput(Pass& pass) {
    if (FromStandardInput(pass)) {
        pass.InHandle = HostStandardInput;
        return true;
    }
    if (pass.Source.Kind == SourceKind::InPlace) return OpenInPlace(pass);
    HostResult<int> in = HostOpenForRead(InputAsNamed(pass));
    if (in.Error != 0) return FailPass(pass, PassEnd::NotFound, in.Error);
    pass.InHandle = in.Value;
    HostResult<int64_t> size = HostFileSize(pass.InHandle);
    pass.OpenedSize = size.Error == 0 ? size.Value : -1;
    return true;
}

bool OpenOutput(Pass& pass) {
    if (pass.Source.Kind != SourceKind::InPlace) {
        // An empty output parameter names no file: refused before a
        // scratch file is made for a rename that cannot succeed.
        if (IsEmpty(pass.OutputName)) return FailPass(pass, PassEnd::OpenFailed, ENOENT);
        // A symbolic link at the output's name is followed once, here: the
        // file it ends in is the one tested, replaced and given the scratch
        // file beside it, and the link stays as it is.
        int error = ResolveOutput(pass);
        if (error != 0) return FailPass(pass, PassEnd::OpenFailed, error);
        // Does a file of the output's name exist? Then the text goes to the
        // scratch file first, which takes that name at the end. It stays
        // open: its attributes go onto the new text.
        int fd = -1;
        error = OpenResolvedEntry(pass, true, fd);
        if (error == 0) {
            pass.ReplacedDescriptor = fd;
            pass.UsedScratch = true;
        } else if (error == EntryChanged) {
            return FailPass(pass, PassEnd::Changed);
        } else if (error != ENOENT) {
            // Something that cannot be replaced has the name: a read-only
            // file, a directory, a device.
            return FailPass(pass, PassEnd::OpenFailed, error);
        }
    }
    // The new text of another user's file would be this user's, and in a
    // group the user is not in, in the user's group (whose members the old
    // file may have kept out): only the privileged can give them back.
    // Refused before anything is made.
    if (pass.UsedScratch && !HostMayKeepOwner(pass.Replaced.Owner))
        return FailPass(pass, PassEnd::OpenFailed, OwnedByAnotherUser);
    if (pass.UsedScratch && !HostMayKeepGroup(pass.Replaced.Group))
        return FailPass(pass, PassEnd::OpenFailed, InAnotherGroup);
    const HostDirectory& directory = *pass.Output.Directory;
    // A replacement is its owner's alone until it takes the replaced
    // file's mode; a copy has only its source's owner bits until it takes
    // the source's access, so neither is ever more readable than it will
    // end, not even for a moment (a setgid directory's group and its
    // default ACL come with the new file). Text from standard input has no
    // source: it is made as any new file, 0666 less the umask.
    uint32_t permissions = NewFilePermissions;
    if (pass.UsedScratch) {
        permissions = 0600;
    } else if (!FromStandardInput(pass)) {
        HostResult<uint32_t> bits = HostPermissions(pass.InHandle);
        if (bits.Error != 0) return FailPass(pass, PassEnd::ReadFailed, bits.Error);
        permissions = bits.Value & 0700;
    }
    // A new output is written under the scratch name too, so that a run
    // killed half way never leaves half a file under the output's name.
    // The scratch file lies beside the output, so that taking the
    // output's name is one step within one directory.
    // Its name is the run's own (the process id and a number), so that
    // runs side by side in one directory never meet; an entry of that name
    // already there (a killed run's whose process id has come round again,
    // or one planted) is passed by for the next and left as it is.
    if (OwnProcess == 0) OwnProcess = OwnProcessId();
    int error = 0;
    for (int tries = 0;; ++tries) {
        char name[64];
        int n = std::snprintf(name, sizeof name, "%s.%d.%d", ScratchName.data(), OwnProcess, OwnNameCount++);
        error = CreateScratch(pass.Scratch, directory, std::string_view(name, static_cast<size_t>(n)), permissions);
        if (error != EEXIST || tries == OwnNameTries) break;
    }
    if (error != 0) return FailPass(pass, PassEnd::OpenFailed, error);
    pass.OutHandle = HostHandleOf(pass.Scratch.Descriptor);
    return true;
}

