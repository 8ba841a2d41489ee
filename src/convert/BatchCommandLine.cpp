/*
 * Decides from the first argument alone whether this is a batch run, then records where the mode
 * and files sit in argv.
 */
#include "convert/BatchCommandLine.h"

#include "convert/RunSettings.h"

namespace {

bool IsBatchOption(std::string_view parameter) { return parameter == "-i" || parameter == "--in-place"; }

}  // namespace

BatchCommandLine ParseBatchCommandLine(ProgramKind program, int argc, const char* const* argv) {
    BatchCommandLine line;
    // The null test must come first: a string_view cannot be built from null.
    if (argc < 2 || argv[1] == nullptr || !IsBatchOption(argv[1])) return line;
    line.IsBatch = true;
    line.FirstFile = 2;
    if (program == ProgramKind::Caseconv) {
        line.FirstFile = 3;
        if (argc > 2) {
            line.ModeIndex = 2;
            line.ModeText = argv[2];
        }
    }
    // A bare "caseconv -i" has argc 2 and FirstFile 3, so the count is held at 0, not -1.
    line.FileCount = argc > line.FirstFile ? argc - line.FirstFile : 0;
    return line;
}

std::string_view BatchUsage(ProgramKind program) {
    return program == ProgramKind::Caseconv ? "Usage: caseconv -i MODE FILE..." : "Usage: mixcase -i FILE...";
}
