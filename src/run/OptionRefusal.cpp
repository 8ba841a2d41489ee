#include "run/OptionRefusal.h"

#include "platform/FailureLine.h"
#include "platform/RunEnd.h"
#include "platform/ShortString.h"

void RefuseOption(std::string_view program, const CommandOptions& options) {
    // A letter among others is named alone: "-z" of "-8z".
    char letter[2] = {'-', options.UnknownLetter};
    std::string_view name = options.UnknownLetter != '\0' ? std::string_view(letter, 2) : options.Unknown;
    SayFailure(name, options.WantsValue ? "option needs a value" : "unknown option");
    ShortString<64> hint;
    Assign(hint, "Try '");
    Append(hint, program);
    Append(hint, " --help'.");
    SayLine(View(hint));
    // The console never started: the terminal is as the shell left it.
    ConsoleExit(ExitFailed);
}
