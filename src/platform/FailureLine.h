// One line on standard error that names what failed and why, in the
// host's usual form: "caseconv: NAME: REASON".
#pragma once

#include <string_view>

// The program's name for every line; once, at start-up.
void FailureLineStart(std::string_view program);
// Writes the line now; a progress meter showing goes first.
void SayFailure(std::string_view name, std::string_view reason);
// A line of the program's own on standard error, as it stands (a usage).
void SayLine(std::string_view line);
// True when standard error is the terminal that standard output draws on,
// so that a screen cleared there also clears the lines said.
bool FailuresOnTheScreen();
// The host's own words for its error (an errno value), such as "No such
// file or directory".
std::string_view HostReason(int hostError);
