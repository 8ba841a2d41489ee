/*
 * Runs the shared main routine as caseconv, which takes a mode parameter.
 */
#include "run/ConversionRun.h"

int main(int argc, char** argv) { return RunProgram(ProgramKind::Caseconv, argc, argv); }
