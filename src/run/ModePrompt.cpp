#include "run/ModePrompt.h"

#include "platform/terminal/Console.h"
#include "platform/terminal/Keyboard.h"

char ModePrompt() {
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
        if (c == 'M' || c == 'U' || c == 'D') return c;
    }
}
