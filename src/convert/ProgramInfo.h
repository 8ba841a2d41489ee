// --help and --version: plain lines on standard output, before the console
// or the terminal is touched.
#pragma once

#include "convert/RunSettings.h"

// Answers a command line that is "--help" or "--version" alone, and ends
// the program; returns for every other command line.
void AnswerInfoRequest(ProgramKind program, int argc, char** argv);
