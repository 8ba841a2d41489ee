// The run: its state for the whole life of the program, and the
// conversion pass that it makes for each file.
#pragma once

#include "convert/CaseTransforms.h"
#include "platform/files/NamedFile.h"
#include "platform/ShortString.h"

#include <cstdint>

enum class ProgramKind { Caseconv, Mixcase };

struct RunState {
    ProgramKind Program;
    int ArgTotal;
    TextString ModeArg;
    char CaseMode;
    PathString InputDir;
    PathString OutputDir;
    PathString FileName;     // a name, or the output path of the command line
    PathString SavedName;
    PathString OutputPath;   // where this pass's result lies at its end, links followed
    PathString ScratchPath;  // the scratch file, in the output's own directory
    bool DirectMode;
    bool TextIn;             // the text comes from standard input
    bool TextOut;            // the text goes to standard output
    bool UsedScratch;
    int InHandle;
    int OutHandle;
    uint8_t WordStart;
    bool Listed;
    NamedFile Named;
    NamedFile Replaced;      // the file the output replaces, open until its attributes are copied
};

extern RunState Run;
extern ConvBuffer Buffer;

constexpr std::string_view ScratchName = "!0!1!2!3";

// Exit statuses of the programs' own ends.
constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitBreak = 255;

// The main routine of either program.
int RunProgram(ProgramKind program, int argc, char** argv);
// Converts InputDir + FileName; a failure ends the program.
void ConvertPass();
// Starts the progress meter for this pass where the console allows one;
// true when the pass must tick it.
bool StartPassMeter();
// How a chunk is read: Whole waits for all the bytes asked for unless the
// input ends first (a file); Once takes what one read gives (a pipe or a
// terminal, whose bytes are converted as they come).
enum class ChunkRead { Whole, Once };
// One chunk through the pass: up to want bytes (at most ChunkSize) read,
// converted in the run's mode (Mixedcase carries the word state on) and
// written. Returns the count; a failed read or write fails the pass.
int PassChunk(int want, ChunkRead read);
// Fails the pass under way: both files closed and its new output removed,
// so every existing file stays as it was.
[[noreturn]] void FailPass(std::string_view message);
// Prints one plain failure line and ends with ExitFailed.
[[noreturn]] void FailRun(std::string_view message, std::string_view detail = {});
