/*
 * Enters the shared run as caseconv, whose first parameter names the mode.
 */
#include "convert/ConversionRun.h"

int main(int argc, char** argv) { return RunProgram(ProgramKind::Caseconv, argc, argv); }
