#include "pass/Pass.h"

#include "pass/ChunkBlock.h"
#include "pass/PagedOutput.h"
#include "transforms/Utf8FullCase.h"
#include "platform/files/HostFiles.h"
#include "platform/HostReason.h"
#include "platform/files/PathServices.h"
#include "platform/terminal/ProgressMeter.h"
#include "platform/terminal/Console.h"

#include <cstring>

namespace {

// Bytes written between two starts of the new text's writeback.
constexpr int64_t WritebackStep = 8 * 1024 * 1024;

}  // namespace

// On a terminal, a pass still converting after half a second shows how
// far it is; anywhere else the loop does nothing more per chunk.
bool StartPassMeter(Pass& pass) {
    if (!MeterAllowed()) return false;
    HostResult<int64_t> size = HostFileSize(pass.InHandle);
    MeterStart(SplitDirectoryName(View(pass.InputPath)).Name, size.Error == 0 ? size.Value : -1);
    return true;
}

namespace {

// A UTF-8 chunk as it was read, for the pass that leaves an unchanged file
// alone, and the buffer that copies the unchanged text; on a cache line,
// as the block's chunks are, for the copies into it.
alignas(64) uint8_t Original[ChunkSize];

// The input's first Unwritten bytes, which converted to themselves, into
// the output just made: their whole pages written at once, what is under
// a page left in Original as the paged output's first piece (the output
// is new, so nothing is in it yet; Original is not used again this pass).
constexpr int CopyStep = ChunkSize / 4096 * 4096;
bool CopyUnwritten(Pass& pass) {
    int64_t pages = pass.Unwritten - pass.Unwritten % 4096;
    for (int64_t at = 0; at < pass.Unwritten;) {
        int64_t upTo = at < pages ? pages : pass.Unwritten;
        int want = upTo - at < CopyStep ? static_cast<int>(upTo - at) : CopyStep;
        HostResult<int> read = HostReadAtFull(pass.InHandle, at, want, Original);
        if (read.Error != 0) return FailPass(pass, PassEnd::ReadFailed, read.Error);
        int count = read.Value;
        if (count != want) return FailPass(pass, PassEnd::Changed);  // cut short meanwhile
        at += count;
        if (at > pages) {
            PagedAdd(Original, count);
            break;
        }
        HostError written = HostWriteFull(pass.OutHandle, count, Original);
        if (written != 0) return FailPass(pass, PassEnd::WriteFailed, written);
    }
    pass.Unstarted += pages;
    return true;
}

// With Full: the text as read (the bytes held back in front of the
// chunk), for the way that keeps it beside the chunk; and what each chunk
// of the block converted in its own buffer gives, which the write takes.
uint8_t FullIn[Utf8HeldMax + ChunkSize];
Utf8FullInPlace FullDone[BlockChunks];

// Starts the new text's writeback every WritebackStep bytes. The new
// text is flushed before it takes its name: its writeback starts as it is
// written, so the disk works while the rest is converted and the flush at
// the end finds most of it done.
void NoteWritten(Pass& pass, int out) {
    pass.Unstarted += out;
    if (pass.Unstarted >= WritebackStep && !ToStandardOutput(pass)) {
        HostStartWriteback(pass.OutHandle);
        pass.Unstarted = 0;
    }
}

// The text so far: its whole pages, or with all all of it.
bool WritePaged(Pass& pass, bool all) {
    int written = 0;
    HostError error = PagedWrite(pass.OutHandle, all, written);
    if (error != 0) return FailPass(pass, PassEnd::WriteFailed, error);
    if (written > 0) NoteWritten(pass, written);
    return true;
}

// A chunk by the full case mappings, its text (which may be longer) put
// in the paged output: converted in its own buffer, only what moves built
// anew (with the Turkic rules, in Upcase only). The rest, and every
// chunk of a file left unchanged so far (which is left so only when each
// chunk's text comes out as the very bytes it was read as), keep the text
// as read beside the chunk and build the new text whole.
bool PassFullChunk(Pass& pass, int k, ConvBuffer& chunk, bool ends) {
    uint8_t* out = PagedRoom(Utf8FullRoom(ChunkSize));
    if (out == nullptr) {
        if (!WritePaged(pass, false)) return false;
        out = PagedRoom(Utf8FullRoom(ChunkSize));
    }
    bool unopened = pass.LeaveUnchanged && pass.OutHandle < 1;
    if (!unopened && Utf8FullCaseInPlace(chunk, pass.CaseMode, pass.Conversion.Turkic, pass.WordStart, pass.Carried, ends,
                                         out, FullDone[k])) {
        Utf8FullInPlace& done = FullDone[k];
        PagedAdd(done.Ready.Head, done.HeadKept);
        PagedAdd(pass.CaseMode == 'M' ? MixedView(chunk) : UpDownView(chunk), done.Kept);
        PagedBuilt(done.Count);
        return true;
    }
    Utf8FullReady ready = Utf8FullCaseOver(chunk, pass.CaseMode, pass.Conversion.Turkic, pass.WordStart, pass.Carried,
                                           ends, FullIn, out);
    int count = ready.Count, taken = ready.Taken;
    if (unopened) {
        if (count == taken && std::memcmp(out, FullIn, static_cast<size_t>(count)) == 0) {
            pass.Unwritten += taken;
            return true;
        }
        if (!OpenOutput(pass) || !CopyUnwritten(pass)) return false;
    }
    PagedBuilt(count);
    return true;
}

// What each chunk of the block gives: Ready holds the bytes held back
// from the chunk before until the block is written.
Utf8Ready Ready[BlockChunks];
// One chunk of the block, as it was read alone before blocks: converted
// in the pass's mode (Mixedcase carries the word state on) and put in the
// block's text to write; with LeaveUnchanged, the output made at the
// first chunk that changes. False when the pass failed.
bool PassChunk(Pass& pass, int k, int count, bool ends) {
    ConvBuffer& chunk = BlockRecord(k);
    uint8_t* place = pass.CaseMode == 'M' ? MixedView(chunk) : UpDownView(chunk);
    chunk.Length = static_cast<uint16_t>(count);
    if (pass.Conversion.Full) return PassFullChunk(pass, k, chunk, ends);
    // No byte changed so far: no output yet, and nothing of the block
    // waits to be written.
    bool unchangedSoFar = pass.LeaveUnchanged && pass.OutHandle < 1;
    if (unchangedSoFar && !pass.Conversion.Utf8) {
        // The ASCII transforms tell beforehand, nothing copied, whether
        // they would change a byte: a chunk that would not is left as it
        // was read, and only the word state moves on.
        if (pass.CaseMode == 'M') chunk.StartFlag = pass.WordStart;
        bool changes = pass.CaseMode == 'M'   ? MixedcaseChanges(chunk)
                       : pass.CaseMode == 'U' ? UpcaseChanges(chunk)
                                              : DowncaseChanges(chunk);
        if (!changes) {
            if (pass.CaseMode == 'M' && count > 0) pass.WordStart = IsWordByte(place[count - 1]) ? 0 : 1;
            pass.Unwritten += count;
            return true;
        }
        if (!OpenOutput(pass) || !CopyUnwritten(pass)) return false;
        unchangedSoFar = false;
    }
    if (unchangedSoFar && count > 0) std::memcpy(Original, place, static_cast<size_t>(count));
    int out = count;
    Utf8Ready& ready = Ready[k];
    ready.HeadCount = 0;
    uint8_t carried[sizeof pass.Carried.Bytes];
    std::memcpy(carried, pass.Carried.Bytes, sizeof carried);
    if (pass.Conversion.Utf8) {
        ready = Utf8CaseChunk(chunk, pass.CaseMode, pass.WordStart, pass.Carried, ends);
        out = ready.Body;
    } else if (pass.CaseMode == 'M') {
        chunk.StartFlag = pass.WordStart;
        pass.WordStart = MixedcaseChunk(chunk);
    } else if (pass.CaseMode == 'U') {
        UpcaseChunk(chunk);
    } else {
        DowncaseChunk(chunk);
    }
    if (unchangedSoFar) {
        // UTF-8 holds bytes back and gives them with the next chunk: what
        // this chunk gives (the character held back from the chunk before,
        // then its own first bytes) is compared with the bytes read at
        // those places. At the first chunk that changes, the output is made
        // and the text before it, the input's own, copied in.
        bool same = std::memcmp(ready.Head, carried, static_cast<size_t>(ready.HeadCount)) == 0 &&
                    std::memcmp(Original, place, static_cast<size_t>(out)) == 0;
        if (same) {
            pass.Unwritten += ready.HeadCount + out;
            return true;
        }
        if (!OpenOutput(pass) || !CopyUnwritten(pass)) return false;
    }
    PagedAdd(ready.Head, ready.HeadCount);
    PagedAdd(place, out);
    return true;
}

}  // namespace

int PassBlock(Pass& pass, int want, ChunkRead read) {
    if (want > BlockSize) want = BlockSize;
    bool mixed = pass.CaseMode == 'M';
    HostPiece into[BlockChunks];
    int chunks = 0;
    for (int left = want; left > 0 || chunks == 0; left -= ChunkSize) {
        ConvBuffer& chunk = BlockRecord(chunks);
        into[chunks++] = {mixed ? MixedView(chunk) : UpDownView(chunk), left < ChunkSize ? left : ChunkSize};
    }
    HostResult<int> block = HostReadPiecesFull(pass.InHandle, into, chunks, read == ChunkRead::Whole);
    if (block.Error != 0) {
        PagedClear();
        FailPass(pass, PassEnd::ReadFailed, block.Error);
        return -1;
    }
    int count = block.Value;
    // Chunk by chunk, as each was read alone: a file's text ends at its
    // first short chunk (an empty one where the text ends on a chunk's
    // edge), a pipe's where a read gives nothing.
    int left = count;
    bool ended = false;
    for (int k = 0; k < chunks; ++k) {
        int room = into[k].Count;
        int got = left < room ? left : room;
        left -= got;
        if (pass.Source.RefuseBinary && got > 0 && std::memchr(into[k].Bytes, 0, static_cast<size_t>(got)) != nullptr)
            pass.HeldNul = true;
        bool ends = read == ChunkRead::Whole ? got < room : count == 0;
        ended = ended || ends;
        if (!PassChunk(pass, k, got, ends)) {
            PagedClear();
            return -1;
        }
        if (got < room || (read != ChunkRead::Whole && left == 0)) break;
    }
    // The text keeps what is under a page for the next block (UTF-8's and
    // the full mappings' text is not as long as what was read), except at
    // the text's end, and from a pipe or a terminal, whose text goes out
    // as it comes.
    bool all = ended || read == ChunkRead::Once || pass.HeldNul;
    if (!WritePaged(pass, all)) {
        PagedClear();
        return -1;
    }
    return count;
}

bool PassCarryOut(Pass& pass) {
    if (pass.Carried.Count > 0) {
        // Converted as at the input's end: a cut character passes as it
        // is, a sigma held takes the final form.
        uint8_t carried[sizeof pass.Carried.Bytes];
        std::memcpy(carried, pass.Carried.Bytes, sizeof carried);
        ConvBuffer& chunk = BlockRecord(0);
        chunk.Length = 0;
        // Kept where the write finds it: every block's text is written or
        // copied aside by now, so the first chunk's record is free.
        Utf8Ready& ready = Ready[0];
        ready = Utf8CaseChunk(chunk, pass.CaseMode, pass.WordStart, pass.Carried, true);
        if (pass.LeaveUnchanged && pass.OutHandle < 1) {
            if (std::memcmp(ready.Head, carried, static_cast<size_t>(ready.HeadCount)) == 0) {
                pass.Unwritten += ready.HeadCount;
                ready.HeadCount = 0;
            } else if (!OpenOutput(pass) || !CopyUnwritten(pass)) {
                PagedClear();
                return false;
            }
        }
        PagedAdd(ready.Head, ready.HeadCount);
    }
    pass.Carried.CasedBefore = false;  // a hole's zero bytes are no letters
    // All of the text before the hole, which the output then skips.
    return WritePaged(pass, true);
}

bool PassReadWhole(Pass& pass, int64_t read) {
    if (pass.OpenedSize >= 0 && read < pass.OpenedSize) return FailPass(pass, PassEnd::ReadFailed, InputCut);
    return true;
}
