#include "pass/SparseWalk.h"

#include "pass/ChunkBlock.h"
#include "pass/Pass.h"
#include "fileio/HandleFiles.h"
#include "platform/terminal/ProgressMeter.h"

namespace {

// The data from at up to end, in blocks: the offset reached (short of end
// when the file was cut meanwhile), or -1 when the pass failed.
int64_t ConvertRange(Pass& pass, int64_t at, int64_t end, bool metered) {
    int64_t position;
    if (!HandleSeek(pass.InHandle, 0, at, position)) {
        FailPass(pass, PassEnd::ReadFailed, 0, HandleHostError());
        return -1;
    }
    while (at < end) {
        int want = end - at < BlockSize ? static_cast<int>(end - at) : BlockSize;
        int count = PassBlock(pass, want, ChunkRead::Whole);
        if (count < 0) return -1;
        if (count == 0) break;
        if (metered) MeterTick(count);
        at += count;
        if (count < want) break;
    }
    return at;
}

}  // namespace

bool SparseWalk(Pass& pass) {
    bool metered = StartPassMeter(pass);
    int64_t at = 0;
    for (;;) {
        int64_t data;
        int more = HandleNextData(pass.InHandle, at, data);
        if (more < 0) return FailPass(pass, PassEnd::ReadFailed, -more, HandleHostError());
        if (data > at) {
            // A hole reads as zero bytes, and a zero byte ends a word.
            pass.WordStart = 1;
            int64_t position;
            if (more && !HandleSeek(pass.OutHandle, 0, data, position))
                return FailPass(pass, PassEnd::WriteFailed, 0, HandleHostError());
            // A hole skipped is done too, as far as the meter goes.
            if (metered) MeterTick(data - at);
        }
        if (!more) {
            at = data;
            break;
        }
        int64_t hole;
        int found = HandleNextHole(pass.InHandle, data, hole);
        if (found < 0) return FailPass(pass, PassEnd::ReadFailed, -found, HandleHostError());
        at = ConvertRange(pass, data, hole, metered);
        // A hole or the end follows: a character cut off there is none.
        if (at < 0 || !PassCarryOut(pass)) return false;
        if (at < hole) break;
    }
    if (metered) MeterEnd();
    if (!PassReadWhole(pass, at)) return false;
    if (!HandleSetLength(pass.OutHandle, at)) return FailPass(pass, PassEnd::WriteFailed, 0, HandleHostError());
    return true;
}
