#include "convert/InteractiveRun.h"

#include "convert/ConversionRun.h"
#include "convert/CreditBanner.h"
#include "picker/PickFile.h"
#include "platform/terminal/Console.h"
#include "platform/terminal/Keyboard.h"

void ModePrompt() {
    EndLine();
    WriteText("Upcase, Downcase, or Mixedcase");
    EndLine();
    for (;;) {
        WriteText("     (U,D,M)?");
        EndLine();
        // The end of keyboard input ends the run as Ctrl-C does, and the
        // pass's new file goes with it.
        char c = static_cast<char>(ReadAnswerKey());
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c == 'M' || c == 'U' || c == 'D') {
            Run.CaseMode = c;
            return;
        }
    }
}

void InteractiveRun() {
    static NameString Picked;
    // The picker hands over the size that the directory search saw. The
    // pass reads to the end of the file as it is when opened, so this is
    // only the picker's report, kept with its interface; nothing converts
    // by it.
    static int64_t PickedSize;
    Run.Listed = false;
    for (;;) {
        PickFile(Picked, Run.InputDir, "*.*", PickedSize, Run.Listed);
        // No name and nothing listed: the picker gave up on the first
        // directory, a misspelt file name most often. The banner still ends
        // the run, but a script must see the failure.
        if (IsEmpty(Picked)) ShowCreditsAndExit(Run.Listed ? ExitDone : ExitFailed);
        Assign(Run.FileName, Picked);
        ConvertPass();
    }
}
