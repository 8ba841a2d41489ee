#include "convert/SparseWalk.h"

#include "convert/ConversionRun.h"
#include "fileio/HandleFiles.h"
#include "platform/terminal/ProgressMeter.h"

namespace {

// The data from at up to end, in chunks; the offset reached (short of end
// when the file was cut meanwhile).
int64_t ConvertRange(int64_t at, int64_t end, bool metered) {
    int64_t position;
    if (!HandleSeek(Run.InHandle, 0, at, position)) FailPass("Input file read error");
    while (at < end) {
        int want = end - at < ChunkSize ? static_cast<int>(end - at) : ChunkSize;
        int count = PassChunk(want, ChunkRead::Whole);
        if (count == 0) break;
        if (metered) MeterTick(count);
        at += count;
        if (count < want) break;
    }
    return at;
}

}  // namespace

void SparseWalk() {
    bool metered = StartPassMeter();
    int64_t at = 0;
    for (;;) {
        int64_t data;
        int more = HandleNextData(Run.InHandle, at, data);
        if (more < 0) FailPass("Input file read error");
        if (data > at) {
            // A hole reads as zero bytes, and a zero byte ends a word.
            Run.WordStart = 1;
            int64_t position;
            if (more && !HandleSeek(Run.OutHandle, 0, data, position)) FailPass("Output file write error");
            // A hole skipped is done too, as far as the meter goes.
            if (metered) MeterTick(data - at);
        }
        if (!more) {
            at = data;
            break;
        }
        int64_t hole;
        if (HandleNextHole(Run.InHandle, data, hole) < 0) FailPass("Input file read error");
        at = ConvertRange(data, hole, metered);
        if (at < hole) break;
    }
    if (metered) MeterEnd();
    if (!HandleSetLength(Run.OutHandle, at)) FailPass("Output file write error");
}
