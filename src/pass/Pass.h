// One conversion pass: one input to one output, and its steps. A pass
// never ends the program; each step that fails closes both files, takes
// away the output it made and leaves the failure in the pass's outcome.
#pragma once

#include "pass/PassConversion.h"
#include "transforms/CaseTransforms.h"
#include "transforms/Utf8Transforms.h"
#include "platform/HostError.h"
#include "platform/files/FileIdentity.h"
#include "platform/files/HostDirectory.h"
#include "platform/files/OutputName.h"
#include "platform/files/ScratchFiles.h"
#include "platform/ShortString.h"

#include <cstdint>
#include <string_view>

// The start of every scratch name, so that a person recognises one; the
// rest is the process id and a number, a name no other run holds.
constexpr std::string_view ScratchName = "!0!1!2!3";

enum class PassEnd : uint8_t {
    Done,
    Binary,        // a NUL byte or a hole: the file is left as it is
    NotFound,      // the input did not open
    ReadFailed,    // the input did not read
    OpenFailed,    // the output could not be made or replaced
    WriteFailed,   // the output did not write, close or keep the old file's attributes
    RenameFailed,  // the whole new text could not take the output's name
    Changed,       // another program changed or replaced the output meanwhile
};

struct PassOutcome {
    PassEnd End = PassEnd::Done;
    ::HostError HostError = 0;  // the failing call's, or the program's own refusal
    ::HostError LeftError = 0;  // why the scratch file could not be removed: it is left
    bool Named = false; // the new text took its name; only its directory's flush failed
};

// The program's own words for a failed pass: NotFound's are followed by
// the input's path. RenameFailed has none: its report is the runtime
// error's, with the DOS code of its HostError.
std::string_view PassMessage(PassEnd end);
struct Pass;
// Why the pass failed, for the line that names its file: the host's own
// words where a host call failed, else the program's message, or why when
// given; then the scratch file left behind, where one could not be removed.
std::string_view PassReason(const Pass& pass, std::string_view why = {});

// Where a pass's text comes from: standard input, the named input file, or
// in place the entry the output's name resolves to, which the new text
// replaces.
enum class SourceKind : uint8_t { NamedFile, StandardInput, InPlace };
struct PassSource {
    SourceKind Kind;
    // Make the output only once a byte changes: a file whose converted text
    // is its own is left as it is, with no new file and no flush.
    bool LeaveUnchanged;
    // A file that holds a NUL byte or a hole is binary: it is left as it
    // is and the pass ends as Binary.
    bool RefuseBinary;
};

// Where the new text goes: standard output, or a file that takes its name
// as the pass ends, or one that takes it later with the rest of a group's.
struct PassGroup;
enum class CommitKind : uint8_t { Now, StandardOutput, IntoGroup };
struct PassCommit {
    CommitKind Kind;
    PassGroup* Group;  // with IntoGroup
};

struct Pass {
    // Handed in. The names are the caller's, kept for as long as the pass
    // names its files (in a group, until the group's commit has said its
    // lines): a record keeps no path of its own, so a group of them is
    // small.
    TextView InputPath;   // from standard input, only its name for the meter
    // The input as named on the command line, which its open walks from
    // the start-up directory; empty: InputPath is that name.
    TextView InputName;
    TextView OutputName;  // as named: a link there is followed once
    char CaseMode;          // 'U', 'D' or 'M'; the answer of Conversion's AskMode where it asks
    uint8_t WordStart;      // the Mixedcase word state; carried on out
    PassSource Source;
    PassCommit Commit;
    PassConversion Conversion;

    // The pass's own.
    int InHandle;
    int OutHandle;
    bool UsedScratch;        // the output replaces a file
    HostDirectory BaseDirectory;    // OutputName's directory, where none is handed in
    HostDirectory LinkedDirectory;  // where a link at the output's name led
    OutputPlace Output;             // the output's directory and entry, links followed
    ScratchFile Scratch;            // the new text until it takes the output's name
    FileIdentity Replaced;          // the file replaced, as it stood when opened
    int ReplacedDescriptor;         // open until its attributes are copied; in place, the input's
    int64_t OpenedSize;             // the input's size when it opened; -1 where it has none
    PassOutcome Outcome;
    // The source's LeaveUnchanged, until a hole: a file with holes is
    // written as it is walked, so it is always made.
    bool LeaveUnchanged;
    // Into a group, a file that takes its name on its own: big, or its
    // name led to another directory.
    bool Alone;
    bool HeldNul;            // with RefuseBinary: a chunk read held a NUL byte
    int64_t Unstarted;       // bytes written since the writeback last started
    int64_t Unwritten;       // with LeaveUnchanged: bytes read that no conversion changed, not yet written
    Utf8Carry Carried;       // with Utf8: the bytes at the chunk's end that wait for the next
};

inline bool FromStandardInput(const Pass& pass) { return pass.Source.Kind == SourceKind::StandardInput; }
inline bool ToStandardOutput(const Pass& pass) { return pass.Commit.Kind == CommitKind::StandardOutput; }

// Makes the pass's own part new, before its first step.
void PassBegin(Pass& pass);
// Ends the pass as failed: both files closed and its new output removed,
// so every existing file stays as it was. Returns false, for the step's
// own return.
bool FailPass(Pass& pass, PassEnd end, HostError error = 0);

// Opens the input: standard input, InputPath, or in place the entry the
// output's name resolves to (links followed once, relative to the
// directory opened for it).
bool OpenInput(Pass& pass);
// Resolves OutputName where OpenInput has not, and creates the scratch
// file beside the file it ends in.
bool OpenOutput(Pass& pass);
// The host's error of the last failed call of the pass, when it is one
// that a batch meets by its own making: a full disk, no descriptor left.
bool ShortOfRoom(const PassOutcome& outcome);

// Starts the progress meter for this pass where the console allows one;
// true when the pass must tick it.
bool StartPassMeter(Pass& pass);
// How a block is read: Whole waits for all the bytes asked for unless the
// input ends first (a file); Once takes what one read gives (a pipe or a
// terminal, whose bytes are converted and written as they come); Unwatched
// reads as Once where no one waits on the text as it comes (from a regular
// file, or into a file that takes its name at the end), so what is under a
// page of it waits for the next block's write, as Whole's does.
enum class ChunkRead { Whole, Once, Unwatched };
// One block through the pass: up to want bytes (at most BlockSize, of
// pass/ChunkBlock.h) read in one call, converted chunk by chunk in the
// pass's mode (Mixedcase carries the word state on) and written in one
// call; with LeaveUnchanged, the output made at the first chunk that
// changes. Returns the count, or -1 when the read or write failed the
// pass. With Utf8, a character cut off by a chunk's end, or a capital
// sigma whose form depends on what follows, is held back until the next
// chunk tells; the input's end passes a cut character as it is.
int PassBlock(Pass& pass, int want, ChunkRead read);
// Writes what Utf8 holds back as the input's end would, when a hole
// follows the bytes read (a hole ends every character and every word).
// False when the write failed the pass.
bool PassCarryOut(Pass& pass);
// The input read to its end at read bytes: fewer than it had when it opened
// means it was cut meanwhile (or a read lied), and the pass fails
// (ReadFailed, InputCut) rather than make a shorter file. More were read
// to its real end.
bool PassReadWhole(Pass& pass, int64_t read);

// The commit, step by step: the replaced file's owner, mode and attributes
// given to the new text (to a new copy, its source's mode, group and ACL);
// the input closed; the new text flushed to disk; the output closed; and
// the scratch file given the output's name, in place of the file found at
// the start and only of that one.
// Kept apart, many new texts can take their attributes first and be
// flushed together.
bool SetOutputAttributes(Pass& pass);
void CloseInput(Pass& pass);
bool SyncOutput(Pass& pass);
// SyncOutput's end where the flush was made together with others': error
// 0, or the host's error, which fails the pass as SyncOutput would.
bool OutputSynced(Pass& pass, HostError error);
bool CloseOutput(Pass& pass);
bool CommitOutput(Pass& pass);
// All five in order, then the directory's flush.
bool FinishOutput(Pass& pass);
// Lets go of the directories the pass opened for itself.
void EndPass(Pass& pass);
