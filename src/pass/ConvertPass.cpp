#include "pass/ConvertPass.h"

#include "pass/SparseWalk.h"
#include "pass/StreamFilter.h"
#include "fileio/HandleFiles.h"
#include "platform/terminal/ProgressMeter.h"
#include "platform/terminal/TerminalSession.h"

bool ChunkLoop(Pass& pass) {
    bool metered = StartPassMeter(pass);
    int count;
    int64_t read = 0;
    do {
        // Read to the end of the file, whatever size was known before.
        count = PassChunk(pass, ChunkSize, ChunkRead::Whole);
        if (count < 0) return false;
        read += count;
        if (metered) MeterTick(count);
        // A NUL byte where the pass watches for one: no text, the rest is
        // not read.
        if (pass.HeldNul) break;
    } while (count == ChunkSize);
    if (metered) MeterEnd();
    return pass.HeldNul || PassReadWhole(pass, read);
}

namespace {

bool Convert(Pass& pass) {
    if (!OpenInput(pass)) return false;
    if (pass.TextOut) {
        // The text would go nowhere, and the run would say it went.
        int closed = ClosedOutputError();
        if (closed != 0) return FailPass(pass, PassEnd::WriteFailed, 0, closed);
        return FilterPass(pass);
    }
    // One look for a hole: a file without one takes the chunk loop, and so
    // does every file whose text may change its length (its holes written
    // out as the zero bytes they read as).
    int sparse = pass.TextIn || pass.Full ? 0 : HandleHasHole(pass.InHandle);
    if (sparse < 0) return FailPass(pass, PassEnd::ReadFailed, -sparse, HandleHostError());
    // A file with holes is written as it is walked: it is always made.
    if (sparse) pass.LeaveUnchanged = false;
    // Else where the pass leaves an unchanged file alone, the output is
    // made at the first byte that changes.
    if (!pass.LeaveUnchanged && !OpenOutput(pass)) return false;
    if (pass.AskMode != nullptr) pass.CaseMode = pass.AskMode();
    bool converted = pass.TextIn ? FilterChunks(pass) : sparse ? SparseWalk(pass) : ChunkLoop(pass);
    if (converted && pass.OutHandle < 1) {
        CloseInput(pass);
        return true;
    }
    return converted && FinishOutput(pass);
}

}  // namespace

PassOutcome ConvertPass(Pass& pass) {
    PassBegin(pass);
    Convert(pass);
    EndPass(pass);
    return pass.Outcome;
}
