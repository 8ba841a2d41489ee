#include "pass/PagedOutput.h"

#include "pass/ChunkBlock.h"
#include "platform/files/HostFiles.h"
#include "transforms/Utf8FullCase.h"

#include <cstring>

namespace {

constexpr int Page = 4096;

// Room for a block's text built, and for one chunk more: a chunk's text
// is built whole or not at all.
constexpr int BuiltMost = BlockSize + Utf8FullRoom(ChunkSize);
alignas(Page) uint8_t Built[BuiltMost];
int BuiltCount;

// The bytes under a page left from the last write, the first piece of the next.
alignas(Page) uint8_t Rest[Page];

// Pieces of at most HostCountMax bytes: a chunk's text, built (up to three
// chunks long) or where it was converted, and the bytes held before it,
// give at most seven.
constexpr int ChunkPiecesMost = 7;
constexpr int PiecesMost = 64;
static_assert(PiecesMost <= HostPiecesMax);
// A block of the other passes, which ask no room: the bytes left from
// the last write (or the unchanged text's, as the output opens), then for
// each chunk the bytes held back before it and its own.
static_assert(1 + 2 * BlockChunks <= PiecesMost);
HostPiece Pieces[PiecesMost];
int PieceCount;
int Total;

}  // namespace

uint8_t* PagedRoom(int most) {
    if (BuiltCount + most > BuiltMost || PieceCount + ChunkPiecesMost > PiecesMost) return nullptr;
    return Built + BuiltCount;
}

void PagedBuilt(int count) {
    uint8_t* bytes = Built + BuiltCount;
    BuiltCount += count;
    PagedAdd(bytes, count);
}

void PagedAdd(uint8_t* bytes, int count) {
    Total += count > 0 ? count : 0;
    while (count > 0) {
        // A piece joins the one before where it goes on from it, each of
        // at most what one write takes.
        HostPiece* last = PieceCount > 0 ? &Pieces[PieceCount - 1] : nullptr;
        if (last != nullptr && static_cast<uint8_t*>(last->Bytes) + last->Count == bytes && last->Count < HostCountMax) {
            int more = HostCountMax - last->Count < count ? HostCountMax - last->Count : count;
            last->Count += more;
            bytes += more;
            count -= more;
            continue;
        }
        int piece = count < HostCountMax ? count : HostCountMax;
        Pieces[PieceCount++] = {bytes, piece};
        bytes += piece;
        count -= piece;
    }
}

HostError PagedWrite(int handle, bool all, int& written) {
    written = all ? Total : Total - Total % Page;
    HostError error = 0;
    // The pieces up to the cut, the one it falls in shortened for the write.
    int whole = 0, at = 0;
    while (whole < PieceCount && at + Pieces[whole].Count <= written) at += Pieces[whole++].Count;
    int into = written - at;  // bytes of the piece the cut falls in that go now
    if (written > 0) {
        int count = whole;
        HostPiece cut{};
        if (into > 0) {
            cut = Pieces[whole];
            Pieces[whole].Count = into;
            ++count;
        }
        error = HostWritePiecesFull(handle, Pieces, count);
        if (into > 0) Pieces[whole] = cut;
    }
    if (error != 0) {
        written = 0;
        PagedClear();
        return error;
    }
    // The rest, under a page, into Rest; Rest itself can only be the first
    // piece, and its bytes move toward its start.
    int rest = 0;
    for (int k = whole; k < PieceCount; ++k) {
        uint8_t* from = static_cast<uint8_t*>(Pieces[k].Bytes);
        int count = Pieces[k].Count;
        if (k == whole) {
            from += into;
            count -= into;
        }
        std::memmove(Rest + rest, from, static_cast<size_t>(count));
        rest += count;
    }
    BuiltCount = 0;
    PieceCount = 0;
    Total = 0;
    PagedAdd(Rest, rest);
    return 0;
}

void PagedClear() {
    BuiltCount = 0;
    PieceCount = 0;
    Total = 0;
}
