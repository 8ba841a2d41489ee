// The batch form's command line, `caseconv -i MODE FILE...` and
// `mixcase -i FILE...`: which parameters are the mode and the files, once
// the options are read (and moved before them). Plain logic on argc and
// argv; what is done with them is the run's.
#pragma once

#include "run/CommandOptions.h"

#include <string_view>

// Declared here so that the run's own header may take this one.
enum class ProgramKind;

struct BatchCommandLine {
    bool IsBatch = false;        // -i or --in-place among the options
    bool Utf8 = false;           // --utf8 or -8 among them
    bool Full = false;           // --full or --lang among them
    bool Turkic = false;         // --lang=tr or az among them
    int ModeIndex = 0;           // caseconv: argv's index of MODE; 0 when there is none
    std::string_view ModeText;   // that parameter, unchecked
    int FirstFile = 0;           // argv's index of the first FILE
    int FileCount = 0;           // FILEs named; none is the usage line
};

// -i anywhere among the options makes the batch form. Every parameter
// after caseconv's MODE is a file name as it stands: those that start with
// "-" came after the "--" that ended the options.
BatchCommandLine ParseBatchCommandLine(ProgramKind program, const CommandOptions& options, int argc,
                                       const char* const* argv);

// The line for a batch with no FILE, and the reason given for a FILE that
// is "-", which names no file here.
std::string_view BatchUsage(ProgramKind program);
constexpr std::string_view BatchDashReason = "the filter converts nothing in place; name a file, or ./- for a file named -";
