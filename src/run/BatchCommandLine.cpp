/*
 * Splits the parameters left after the options into the batch form's mode and files, and words its
 * usage line.
 */
#include "run/BatchCommandLine.h"

#include "run/RunSettings.h"

BatchCommandLine ParseBatchCommandLine(ProgramKind program, const CommandOptions& options, int argc,
                                       const char* const* argv) {
    BatchCommandLine line;
    if (!options.InPlace) return line;
    line.IsBatch = true;
    line.Utf8 = options.Utf8;
    line.Full = options.Full;
    line.Turkic = options.Language == 'T';
    line.FirstFile = 1 + options.Taken;
    if (program == ProgramKind::Caseconv) {
        if (argc > line.FirstFile) {
            line.ModeIndex = line.FirstFile;
            line.ModeText = argv[line.FirstFile];
        }
        // Steps past MODE even when it is missing. For "caseconv -i U a b", FirstFile goes from 2
        // to 3 and FileCount is 5 - 3 = 2.
        ++line.FirstFile;
    }
    line.FileCount = argc > line.FirstFile ? argc - line.FirstFile : 0;
    return line;
}

std::string_view BatchUsage(ProgramKind program) {
    return program == ProgramKind::Caseconv ? "Usage: caseconv -i MODE FILE..." : "Usage: mixcase -i FILE...";
}
