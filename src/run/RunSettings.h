// What a run is told at its start, fixed from then on.
#pragma once

#include "pass/PassConversion.h"
#include "platform/ShortString.h"

#include <string_view>

enum class ProgramKind { Caseconv, Mixcase };

struct RunSettings {
    ProgramKind Program;
    int ArgTotal;
    TextString ModeArg;
    char CaseMode;        // 'U', 'D' or 'M'; asked for each file when caseconv has no parameter
    bool DirectMode;      // one file, named on the command line
    bool TextIn;          // the text comes from standard input
    bool TextOut;         // the text goes to standard output
    // --utf8, --full, --lang=tr or az; the prompt for the mode where
    // caseconv has no parameter.
    PassConversion Conversion;
    PathString InputDir;  // the direct run's directory, or the picker's first
    PathString OutputDir;
    PathString FileName;  // the direct run's file
};

// Where the target and the output stand among the parameters.
constexpr int TargetParameter(ProgramKind program) { return program == ProgramKind::Caseconv ? 2 : 1; }
constexpr int OutputParameter(ProgramKind program) { return program == ProgramKind::Caseconv ? 3 : 2; }

// The mode a parameter names: only its first character counts, in either
// case; 'U', 'D' or 'M', or 0 when it names none.
constexpr char ModeNamed(std::string_view parameter) {
    char c = parameter.empty() ? '\0' : parameter[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return c == 'D' || c == 'M' || c == 'U' ? c : '\0';
}
