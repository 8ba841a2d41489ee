// One line on standard error that names what failed and why, in the
// host's usual form: "caseconv: NAME: REASON".
#pragma once

#include "platform/HostReason.h"

#include <string_view>

// The program's name for every line; once, at start-up.
void FailureLineStart(std::string_view program);
// What must leave the terminal before a line is written (the progress
// meter), registered by the run.
void FailureLineClearsFirst(void (*takeAway)());
// Writes the line now. The name is a file's, quoted as the shell would
// read it back wherever it holds a byte the shell or the terminal would
// act on (QuotedName.h), so the line stays one line.
void SayFailure(std::string_view name, std::string_view reason);
// The same line about the program's own words ("write error", "standard
// input"), written as they stand.
void SayFailureInWords(std::string_view words, std::string_view reason);
// A line of the program's own on standard error, as it stands (a usage).
void SayLine(std::string_view line);
