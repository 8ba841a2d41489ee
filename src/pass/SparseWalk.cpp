#include "pass/SparseWalk.h"

#include "pass/ChunkBlock.h"
#include "pass/Pass.h"
#include "platform/files/HostFiles.h"
#include "platform/terminal/ProgressMeter.h"

namespace {

// The data from at up to end, in blocks: the offset reached (short of end
// when the file was cut meanwhile), or -1 when the pass failed.
int64_t ConvertRange(Pass& pass, int64_t at, int64_t end, bool metered) {
    HostError moved = HostSeek(pass.InHandle, 0, at).Error;
    if (moved != 0) {
        FailPass(pass, PassEnd::ReadFailed, moved);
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
        bool more;
        HostError looked = HostNextData(pass.InHandle, at, data, more);
        if (looked != 0) return FailPass(pass, PassEnd::ReadFailed, looked);
        if (data > at) {
            // A hole reads as zero bytes, and a zero byte ends a word.
            pass.WordStart = 1;
            HostError moved = more ? HostSeek(pass.OutHandle, 0, data).Error : 0;
            if (moved != 0) return FailPass(pass, PassEnd::WriteFailed, moved);
            // A hole skipped is done too, as far as the meter goes.
            if (metered) MeterTick(data - at);
        }
        if (!more) {
            at = data;
            break;
        }
        HostResult<int64_t> hole = HostNextHole(pass.InHandle, data);
        if (hole.Error != 0) return FailPass(pass, PassEnd::ReadFailed, hole.Error);
        at = ConvertRange(pass, data, hole.Value, metered);
        // A hole or the end follows: a character cut off there is none.
        if (at < 0 || !PassCarryOut(pass)) return false;
        if (at < hole.Value) break;
    }
    if (metered) MeterEnd();
    if (!PassReadWhole(pass, at)) return false;
    HostError cut = HostSetLength(pass.OutHandle, at);
    if (cut != 0) return FailPass(pass, PassEnd::WriteFailed, cut);
    return true;
}
