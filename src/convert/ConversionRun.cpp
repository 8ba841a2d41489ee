#include "convert/ConversionRun.h"

RunState Run;
ConvBuffer Buffer;

int RunProgram(ProgramKind, int, char**) { return 0; }
