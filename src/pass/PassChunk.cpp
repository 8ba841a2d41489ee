#include "pass/Pass.h"

#include "transforms/Utf8FullCase.h"
#include "platform/files/HostFiles.h"
#include "platform/HostReason.h"
#include "platform/files/PathServices.h"
#include "platform/terminal/ProgressMeter.h"
#include "platform/terminal/Console.h"

#include <cstring>

namespace {

ConvBuffer Buffer;

// Bytes written between two starts of the new text's writeback.
constexpr int64_t WritebackStep = 8 * 1024 * 1024;

// The few bytes of a character that UTF-8 held back at a chunk's end.
bool WriteHeld(Pass& pass, const uint8_t* bytes, int count) {
    if (count == 0) return true;
    HostError written = HostWriteFull(pass.OutHandle, count, bytes);
    if (written == 0) return true;
    return FailPass(pass, PassEnd::WriteFailed, written);
}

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

// A chunk as it was read, for the pass that leaves an unchanged file alone.
uint8_t Original[ChunkSize];

// The input's first Unwritten bytes, which converted to themselves, into
// the output just made.
bool CopyUnwritten(Pass& pass) {
    for (int64_t at = 0; at < pass.Unwritten;) {
        int want = pass.Unwritten - at < ChunkSize ? static_cast<int>(pass.Unwritten - at) : ChunkSize;
        HostResult<int> read = HostReadAtFull(pass.InHandle, at, want, Original);
        if (read.Error != 0) return FailPass(pass, PassEnd::ReadFailed, read.Error);
        int count = read.Value;
        if (count != want) return FailPass(pass, PassEnd::Changed);  // cut short meanwhile
        HostError written = HostWriteFull(pass.OutHandle, count, Original);
        if (written != 0) return FailPass(pass, PassEnd::WriteFailed, written);
        at += count;
    }
    pass.Unstarted += pass.Unwritten;
    return true;
}

// With Full: the text as read (the bytes held back in front of the chunk),
// and the text it becomes, which may be longer.
uint8_t FullIn[Utf8HeldMax + ChunkSize];
uint8_t FullOut[Utf8FullRoom(ChunkSize)];

// Starts the new text's writeback every WritebackStep bytes.
void NoteWritten(Pass& pass, int out) {
    pass.Unstarted += out;
    if (pass.Unstarted >= WritebackStep && !ToStandardOutput(pass)) {
        HostStartWriteback(pass.OutHandle);
        pass.Unstarted = 0;
    }
}

// PassChunk by the full case mappings, for the chunk read into Buffer. A
// file is left unchanged only when each chunk's text comes out as the very
// bytes it was read as, so the text up to there is the input's own, to
// copy as it stands.
int PassFullChunk(Pass& pass, int count, bool ends) {
    Utf8FullReady ready = Utf8FullCaseOver(Buffer, pass.CaseMode, pass.Conversion.Turkic, pass.WordStart, pass.Carried,
                                           ends, FullIn, FullOut);
    int out = ready.Count, taken = ready.Taken;
    if (pass.LeaveUnchanged && pass.OutHandle < 1) {
        if (out == taken && std::memcmp(FullOut, FullIn, static_cast<size_t>(out)) == 0) {
            pass.Unwritten += taken;
            return count;
        }
        if (!OpenOutput(pass) || !CopyUnwritten(pass)) return -1;
    }
    // A chunk's text may grow past what one write takes.
    for (int at = 0; at < out;) {
        int piece = out - at < ChunkSize ? out - at : ChunkSize;
        HostError written = HostWriteFull(pass.OutHandle, piece, FullOut + at);
        if (written != 0) {
            FailPass(pass, PassEnd::WriteFailed, written);
            return -1;
        }
        NoteWritten(pass, piece);
        at += piece;
    }
    return count;
}

}  // namespace

int PassChunk(Pass& pass, int want, ChunkRead read) {
    uint8_t* place = pass.CaseMode == 'M' ? MixedView(Buffer) : UpDownView(Buffer);
    HostResult<int> got = read == ChunkRead::Whole ? HostReadFull(pass.InHandle, want, place)
                                                   : HostRead(pass.InHandle, place, want);
    if (got.Error != 0) {
        FailPass(pass, PassEnd::ReadFailed, got.Error);
        return -1;
    }
    int count = got.Value;
    if (pass.Source.RefuseBinary && count > 0 && std::memchr(place, 0, static_cast<size_t>(count)) != nullptr) pass.HeldNul = true;
    Buffer.Length = static_cast<uint16_t>(count);
    // A chunk without a letter whose full case is its own goes the
    // length-keeping way, which writes it from where it was read.
    if (pass.Conversion.Full && (pass.Conversion.Turkic || Utf8FullCaseIn(pass.Carried, place, count)))
        return PassFullChunk(pass, count, read == ChunkRead::Whole ? count < want : count == 0);
    if (pass.LeaveUnchanged && pass.OutHandle < 1 && count > 0) std::memcpy(Original, place, static_cast<size_t>(count));
    int out = count;
    Utf8Ready ready{};
    uint8_t carried[sizeof pass.Carried.Bytes];
    std::memcpy(carried, pass.Carried.Bytes, sizeof carried);
    if (pass.Conversion.Utf8) {
        bool ends = read == ChunkRead::Whole ? count < want : count == 0;
        ready = Utf8CaseChunk(Buffer, pass.CaseMode, pass.WordStart, pass.Carried, ends);
        out = ready.Body;
    } else if (pass.CaseMode == 'M') {
        Buffer.StartFlag = pass.WordStart;
        pass.WordStart = MixedcaseChunk(Buffer);
    } else if (pass.CaseMode == 'U') {
        UpcaseChunk(Buffer);
    } else {
        DowncaseChunk(Buffer);
    }
    if (pass.LeaveUnchanged && pass.OutHandle < 1) {
        // No byte changed so far: no output yet. What this chunk gives (the
        // character held back from the chunk before, then its own first
        // bytes) is compared with the bytes read at those places; at the
        // first that changes, the output is made and the text before it,
        // the input's own, copied in.
        bool same = std::memcmp(ready.Head, carried, static_cast<size_t>(ready.HeadCount)) == 0 &&
                    std::memcmp(Original, place, static_cast<size_t>(out)) == 0;
        if (same) {
            pass.Unwritten += ready.HeadCount + out;
            return count;
        }
        if (!OpenOutput(pass) || !CopyUnwritten(pass)) return -1;
    }
    if (!WriteHeld(pass, ready.Head, ready.HeadCount)) return -1;
    if (out > 0) {
        HostError written = HostWriteFull(pass.OutHandle, out, place);
        if (written != 0) {
            FailPass(pass, PassEnd::WriteFailed, written);
            return -1;
        }
        // The new text is flushed before it takes its name: its writeback
        // starts as it is written, so the disk works while the rest is
        // converted and the flush at the end finds most of it done.
        NoteWritten(pass, out);
    }
    return count;
}

bool PassCarryOut(Pass& pass) {
    if (pass.Carried.Count > 0) {
        // Converted as at the input's end: a cut character passes as it
        // is, a sigma held takes the final form.
        uint8_t carried[sizeof pass.Carried.Bytes];
        std::memcpy(carried, pass.Carried.Bytes, sizeof carried);
        Buffer.Length = 0;
        Utf8Ready ready = Utf8CaseChunk(Buffer, pass.CaseMode, pass.WordStart, pass.Carried, true);
        if (pass.LeaveUnchanged && pass.OutHandle < 1) {
            if (std::memcmp(ready.Head, carried, static_cast<size_t>(ready.HeadCount)) == 0) {
                pass.Unwritten += ready.HeadCount;
                ready.HeadCount = 0;
            } else if (!OpenOutput(pass) || !CopyUnwritten(pass)) {
                return false;
            }
        }
        if (!WriteHeld(pass, ready.Head, ready.HeadCount)) return false;
    }
    pass.Carried.CasedBefore = false;  // a hole's zero bytes are no letters
    return true;
}

bool PassReadWhole(Pass& pass, int64_t read) {
    if (pass.OpenedSize >= 0 && read < pass.OpenedSize) return FailPass(pass, PassEnd::ReadFailed, InputCut);
    return true;
}
