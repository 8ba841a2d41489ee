// --help and --version: plain lines on standard output, before the console
// or the terminal is touched.
#pragma once

#include "run/CommandOptions.h"
#include "run/RunSettings.h"

// Answers the options' --help (-h) or --version, and ends the program;
// returns for every other command line.
void AnswerInfoRequest(ProgramKind program, const CommandOptions& options);
// A --lang of a language without case rules of its own: one line on
// standard error and status 1, before anything is opened.
void RefuseLanguage(const CommandOptions& options);
