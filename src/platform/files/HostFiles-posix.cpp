#include "platform/files/HostFiles.h"

#include "platform/ProcessId.h"
#include "platform/files/FlushRing.h"
#include "platform/files/HostDirectory.h"
#include "platform/files/OutputName.h"
#include "platform/files/PathServices.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/aio_abi.h>
#include <sys/syscall.h>
#endif

namespace {

int Descriptor(int handle) { return handle - 1; }

// Standard input or output may come non-blocking from another program:
// the transfer waits for it, it does not fail.
bool WaitedFor(int fd, short events) {
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    struct pollfd p = {fd, events, 0};
    return poll(&p, 1, -1) >= 0 || errno == EINTR;
}

HostResult<int> Moved(ssize_t n) {
    if (n >= 0) return {static_cast<int>(n), 0};
    return {0, errno};
}

}  // namespace

HostResult<int> HostOpenForRead(const TextView& path) {
    if (NamesNoFile(path)) return {0, path.Overflow ? ENAMETOOLONG : ENOENT};
    FileIdentity identity;
    int fd = -1;
    int error = OpenFileByPath(View(path), false, fd, identity);
    if (error != 0) return {0, error};
    return {fd + 1, 0};
}

HostError HostClose(int handle) {
    if (handle < 1) return EBADF;
    // Not retried: the descriptor is gone after EINTR, and its number may
    // already be another's.
    if (close(Descriptor(handle)) == 0 || errno == EINTR) return 0;
    return errno;
}

HostResult<int> HostRead(int handle, void* buffer, int count) {
    if (handle < 1) return {0, EBADF};
    if (!HostCountAllowed(count)) return {0, EINVAL};
    ssize_t n;
    do {
        n = read(Descriptor(handle), buffer, static_cast<size_t>(count));
    } while (n < 0 && (errno == EINTR || WaitedFor(Descriptor(handle), POLLIN)));
    return Moved(n);
}

HostResult<int> HostWrite(int handle, const void* buffer, int count) {
    if (handle < 1) return {0, EBADF};
    if (!HostCountAllowed(count)) return {0, EINVAL};
    ssize_t n;
    do {
        n = write(Descriptor(handle), buffer, static_cast<size_t>(count));
    } while (n < 0 && (errno == EINTR || WaitedFor(Descriptor(handle), POLLOUT)));
    return Moved(n);
}

namespace {

int PiecesOf(const HostPiece* pieces, int count, iovec* vectors) {
    if (count > HostPiecesMax) count = HostPiecesMax;
    for (int i = 0; i < count; ++i) vectors[i] = {pieces[i].Bytes, static_cast<size_t>(pieces[i].Count)};
    return count;
}

}  // namespace

HostResult<int> HostReadPieces(int handle, const HostPiece* pieces, int count) {
    if (handle < 1) return {0, EBADF};
    iovec vectors[HostPiecesMax];
    int n = PiecesOf(pieces, count, vectors);
    ssize_t moved;
    do {
        moved = readv(Descriptor(handle), vectors, n);
    } while (moved < 0 && (errno == EINTR || WaitedFor(Descriptor(handle), POLLIN)));
    return Moved(moved);
}

HostResult<int> HostWritePieces(int handle, const HostPiece* pieces, int count) {
    if (handle < 1) return {0, EBADF};
    iovec vectors[HostPiecesMax];
    int n = PiecesOf(pieces, count, vectors);
    ssize_t moved;
    do {
        moved = writev(Descriptor(handle), vectors, n);
    } while (moved < 0 && (errno == EINTR || WaitedFor(Descriptor(handle), POLLOUT)));
    return Moved(moved);
}

HostResult<int> HostReadAt(int handle, int64_t at, void* buffer, int count) {
    if (handle < 1) return {0, EBADF};
    ssize_t n;
    do {
        n = pread(Descriptor(handle), buffer, static_cast<size_t>(count), static_cast<off_t>(at));
    } while (n < 0 && errno == EINTR);
    return Moved(n);
}

HostResult<int64_t> HostSeek(int handle, int method, int64_t distance) {
    if (handle < 1) return {0, EBADF};
    int whence = method == 2 ? SEEK_END : (method == 1 ? SEEK_CUR : SEEK_SET);
    off_t at = lseek(Descriptor(handle), static_cast<off_t>(distance), whence);
    if (at < 0) return {0, errno};
    return {static_cast<int64_t>(at), 0};
}

HostResult<bool> HostHasHole(int handle) {
    if (handle < 1) return {false, EBADF};
    int fd = Descriptor(handle);
    struct stat st;
    if (fstat(fd, &st) != 0) return {false, errno};
    off_t hole = lseek(fd, 0, SEEK_HOLE);
    // An empty file has no offset to look from.
    if (hole < 0 && errno != ENXIO) return {false, errno};
    bool has = hole >= 0 && hole < st.st_size;
    if (lseek(fd, 0, SEEK_SET) != 0) return {false, errno};
    return {has, 0};
}

HostError HostNextData(int handle, int64_t from, int64_t& position, bool& found) {
    if (handle < 1) return EBADF;
    int fd = Descriptor(handle);
    off_t at = lseek(fd, static_cast<off_t>(from), SEEK_DATA);
    found = at >= 0;
    if (found) {
        position = at;
        return 0;
    }
    if (errno != ENXIO) return errno;
    // Nothing but a hole from here on, or from is at the end already.
    struct stat st;
    if (fstat(fd, &st) != 0) return errno;
    position = st.st_size > from ? st.st_size : from;
    return 0;
}

HostResult<int64_t> HostNextHole(int handle, int64_t from) {
    if (handle < 1) return {0, EBADF};
    off_t at = lseek(Descriptor(handle), static_cast<off_t>(from), SEEK_HOLE);
    // A file cut short meanwhile ends before from: no data there.
    if (at < 0 && errno != ENXIO) return {0, errno};
    return {at < 0 ? from : static_cast<int64_t>(at), 0};
}

bool HostIsFile(int handle) {
    struct stat st;
    return handle >= 1 && fstat(Descriptor(handle), &st) == 0 && S_ISREG(st.st_mode);
}

bool HostSameFile(int first, int second) {
    struct stat a, b;
    if (first < 1 || second < 1 || fstat(Descriptor(first), &a) != 0 || fstat(Descriptor(second), &b) != 0) return false;
    return S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

HostError HostSetLength(int handle, int64_t length) {
    if (handle < 1) return EBADF;
    int r;
    do {
        r = ftruncate(Descriptor(handle), static_cast<off_t>(length));
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

HostResult<int64_t> HostFileSize(int handle) {
    struct stat st;
    if (handle < 1) return {0, EBADF};
    if (fstat(Descriptor(handle), &st) != 0) return {0, errno};
    return {static_cast<int64_t>(st.st_size), 0};
}

HostResult<uint32_t> HostPermissions(int handle) {
    struct stat st;
    if (handle < 1) return {0, EBADF};
    if (fstat(Descriptor(handle), &st) != 0) return {0, errno};
    return {static_cast<uint32_t>(st.st_mode & 0777), 0};
}

HostError HostSync(int handle) {
    if (handle < 1) {
        return EBADF;
    }
    int r;
    do {
        r = fsync(Descriptor(handle));
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

namespace {

// The set of flushes under way, the directory's last: each one's outcome,
// where already known.
constexpr int SyncsMax = HostSyncsMax + 1;
int SyncOutcomes[SyncsMax];
int SyncDescriptors[SyncsMax];
int SyncCount = 0;
bool SyncWithDirectory = false;
static_assert(SyncsMax <= FlushRingMax, "a whole set fits in the ring");
int SyncsInRing = 0;  // taken by the ring, their outcomes still to come

#ifdef __linux__
// Flushes handed to the kernel together run side by side in its workers:
// one journal commit serves them all and their device flushes merge, where
// flushes one after another each wait for a commit and a device flush of
// their own. Unlike a flush of the whole file system, each
// waits only for its own file's data, whatever else is being written, and
// reaches every file system (a FUSE daemon too) as the file's own fsync.
aio_context_t SyncContext = 0;
bool SyncContextTried = false;
struct iocb SyncBlocks[SyncsMax];
struct iocb* SyncList[SyncsMax];
struct io_event SyncEvents[SyncsMax];
long SyncsTaken = 0;  // handed to the kernel, their outcomes still to come

// Hands the flushes to the kernel: how many it took; 0 where it takes none
// (no ring and no context to be had, or a file system without them).
long SubmitSyncs(int count) {
    // The ring first: a process that used an asynchronous I/O context
    // waits at its end for the kernel to retire it.
    SyncsInRing = FlushRingSubmit(SyncDescriptors, count);
    if (SyncsInRing > 0) return SyncsInRing;
    if (!SyncContextTried) {
        SyncContextTried = true;
        if (syscall(SYS_io_setup, SyncsMax, &SyncContext) != 0) SyncContext = 0;
    }
    if (SyncContext == 0) return 0;
    for (int i = 0; i < count; ++i) {
        std::memset(&SyncBlocks[i], 0, sizeof SyncBlocks[i]);
        SyncBlocks[i].aio_fildes = static_cast<uint32_t>(SyncDescriptors[i]);
        SyncBlocks[i].aio_lio_opcode = IOCB_CMD_FSYNC;
        SyncBlocks[i].aio_data = static_cast<uint64_t>(i);
        SyncList[i] = &SyncBlocks[i];
        SyncOutcomes[i] = -1;
    }
    long taken;
    do {
        taken = syscall(SYS_io_submit, SyncContext, static_cast<long>(count), SyncList);
    } while (taken < 0 && errno == EINTR);
    return taken < 0 ? 0 : taken;
}

void WaitForSyncs() {
    if (SyncsInRing > 0) {
        FlushRingWait(SyncOutcomes, SyncsInRing);
        SyncsInRing = 0;
        return;
    }
    for (long done = 0; done < SyncsTaken;) {
        long got = syscall(SYS_io_getevents, SyncContext, 1L, SyncsTaken - done, SyncEvents, nullptr);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // Their outcomes cannot be had: none counts as flushed, and the
            // context, whose late events would be taken for others', is
            // used no more.
            int reason = errno;
            for (long i = 0; i < SyncsTaken; ++i)
                if (SyncOutcomes[i] < 0) SyncOutcomes[i] = reason;
            SyncContext = 0;
            break;
        }
        for (long e = 0; e < got; ++e) {
            int64_t result = SyncEvents[e].res;
            SyncOutcomes[SyncEvents[e].data] = result < 0 ? static_cast<int>(-result) : 0;
        }
        done += got;
    }
    SyncsTaken = 0;
}
#else
long SubmitSyncs(int) { return 0; }
void WaitForSyncs() {}
#endif

}  // namespace

void HostSyncsStart(const int* handles, int count, const HostDirectory* directory) {
    if (count > HostSyncsMax) count = HostSyncsMax;
    for (int i = 0; i < count; ++i) SyncDescriptors[i] = Descriptor(handles[i]);
    SyncWithDirectory = directory != nullptr;
    if (SyncWithDirectory) SyncDescriptors[count] = directory->Descriptor;
    SyncCount = count + (SyncWithDirectory ? 1 : 0);
    int at = 0;
    // One flush has nothing to overlap with: its own call is the cheapest.
    if (SyncCount > 1) {
        at = static_cast<int>(SubmitSyncs(SyncCount));
        if (SyncsInRing == 0) SyncsTaken = at;
    }
    // What the kernel did not take is flushed now.
    for (; at < count; ++at) SyncOutcomes[at] = HostSync(handles[at]);
    if (at == count && SyncWithDirectory) SyncOutcomes[at] = SyncDirectory(*directory);
}

void HostSyncsEnd(HostError* errors, HostError& directoryError) {
    WaitForSyncs();
    int files = SyncCount - (SyncWithDirectory ? 1 : 0);
    for (int i = 0; i < files; ++i) errors[i] = SyncOutcomes[i];
    directoryError = SyncWithDirectory ? SyncOutcomes[files] : 0;
    SyncCount = 0;
    SyncWithDirectory = false;
}

void HostStartWriteback(int handle) {
#ifdef SYNC_FILE_RANGE_WRITE
    if (handle >= 1) sync_file_range(Descriptor(handle), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)handle;
#endif
}

HostError HostSetOwnership(int handle, uint32_t mode, uint32_t owner, uint32_t group) {
    if (handle < 1) return EBADF;
    int fd = Descriptor(handle);
    if (fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0) {
        // Refused, yet already so (a file system whose files all have one
        // owner): nothing is lost. Else the file would change hands, or
        // its group let in others than before.
        int refused = errno;
        struct stat st;
        if (fstat(fd, &st) != 0 || st.st_uid != owner || st.st_gid != group) return refused;
    }
    return fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0 ? 0 : errno;
}

bool HostMayKeepOwner(uint32_t owner) { return OwnUserId() == 0 || OwnUserId() == owner; }

bool HostMayKeepGroup(uint32_t group) {
    static const gid_t Group = getegid();
    static gid_t Groups[NGROUPS_MAX];
    static int Count = -1;
    if (OwnUserId() == 0 || Group == group) return true;
    if (Count < 0) Count = getgroups(NGROUPS_MAX, Groups);
    // Not known: the change of group itself then says.
    if (Count < 0) return true;
    for (int i = 0; i < Count; ++i)
        if (Groups[i] == group) return true;
    return false;
}
