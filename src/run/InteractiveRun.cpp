#include "run/InteractiveRun.h"

#include "run/CreditBanner.h"
#include "run/RunPass.h"
#include "picker/PickFile.h"
#include "platform/RunEnd.h"

void InteractiveRun(const RunSettings& settings) {
    static NameString Picked;
    static PathString Name;
    // The picker moves from directory to directory as the user asks.
    static PathString Directory;
    // The picker hands over the size that the directory search saw. The
    // pass reads to the end of the file as it is when opened, so this is
    // only the picker's report, kept with its interface; nothing converts
    // by it.
    static int64_t PickedSize;
    bool listed = false;
    Assign(Directory, settings.InputDir);
    for (;;) {
        PickFile(Picked, Directory, "*.*", PickedSize, listed);
        // No name and nothing listed: the picker gave up on the first
        // directory, a misspelt file name most often. The banner still ends
        // the run, but a script must see the failure.
        if (IsEmpty(Picked)) ShowCreditsAndExit(listed ? ExitDone : ExitFailed);
        Assign(Name, Picked);
        RunPass(settings, Directory, Name);
    }
}
