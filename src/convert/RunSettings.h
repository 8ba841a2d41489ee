// What a run is told at its start, fixed from then on.
#pragma once

#include "platform/ShortString.h"

enum class ProgramKind { Caseconv, Mixcase };

struct RunSettings {
    ProgramKind Program;
    int ArgTotal;
    TextString ModeArg;
    char CaseMode;        // 'U', 'D' or 'M'; asked for each file when caseconv has no parameter
    bool DirectMode;      // one file, named on the command line
    bool TextIn;          // the text comes from standard input
    bool TextOut;         // the text goes to standard output
    PathString InputDir;  // the direct run's directory, or the picker's first
    PathString OutputDir;
    PathString FileName;  // the direct run's file
};

// Where the target and the output stand among the parameters.
constexpr int TargetParameter(ProgramKind program) { return program == ProgramKind::Caseconv ? 2 : 1; }
constexpr int OutputParameter(ProgramKind program) { return program == ProgramKind::Caseconv ? 3 : 2; }
