#include "run/ModeRefusal.h"

#include "platform/RunEnd.h"

void RefuseMode(std::string_view parameter) {
    // The line on standard error quotes the parameter as it quotes any
    // name, so whatever a terminal would act on stays inert.
    NoteFailure(parameter, "not a mode: U, D or M");
    FailRun("INVALID PARAMETER ", parameter);
}
