#include "platform/files/FlushRing.h"

#include "platform/ProcessId.h"

#if defined(__linux__) && __has_include(<linux/io_uring.h>)
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace {

// The ring's two queues as the kernel maps them: the flushes asked for,
// and their outcomes.
struct Ring {
    int Descriptor = -1;
    unsigned* AskedTail = nullptr;
    unsigned AskedMask = 0;
    unsigned* AskedOrder = nullptr;
    io_uring_sqe* Asked = nullptr;
    unsigned* DoneHead = nullptr;
    unsigned* DoneTail = nullptr;
    unsigned DoneMask = 0;
    io_uring_cqe* Done = nullptr;
};

Ring TheRing;
bool Tried = false;

// Two sets of new texts in flight and the descriptors beside them.
constexpr int DescriptorsGrown = 2 * FlushRingMax + 16;

void* Mapped(int descriptor, size_t length, off_t offset) {
    void* at = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, descriptor, offset);
    return at == MAP_FAILED ? nullptr : at;
}

// The ring, made at the first use; false where none can be had. Its maps
// and its descriptor last as long as the process.
bool RingReady() {
    if (Tried) return TheRing.Descriptor >= 0;
    Tried = true;
    io_uring_params params;
    std::memset(&params, 0, sizeof params);
    long fd = syscall(SYS_io_uring_setup, static_cast<unsigned>(FlushRingMax), &params);
    if (fd < 0) return false;
    int descriptor = static_cast<int>(fd);
    size_t askedRing = params.sq_off.array + params.sq_entries * sizeof(unsigned);
    size_t doneRing = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
    char* asked = static_cast<char*>(Mapped(descriptor, askedRing, IORING_OFF_SQ_RING));
    char* done = static_cast<char*>(Mapped(descriptor, doneRing, IORING_OFF_CQ_RING));
    void* entries = Mapped(descriptor, params.sq_entries * sizeof(io_uring_sqe), IORING_OFF_SQES);
    if (asked == nullptr || done == nullptr || entries == nullptr) {
        close(descriptor);  // its maps go with the process
        return false;
    }
    TheRing.AskedTail = reinterpret_cast<unsigned*>(asked + params.sq_off.tail);
    TheRing.AskedMask = *reinterpret_cast<unsigned*>(asked + params.sq_off.ring_mask);
    TheRing.AskedOrder = reinterpret_cast<unsigned*>(asked + params.sq_off.array);
    TheRing.Asked = static_cast<io_uring_sqe*>(entries);
    TheRing.DoneHead = reinterpret_cast<unsigned*>(done + params.cq_off.head);
    TheRing.DoneTail = reinterpret_cast<unsigned*>(done + params.cq_off.tail);
    TheRing.DoneMask = *reinterpret_cast<unsigned*>(done + params.cq_off.ring_mask);
    TheRing.Done = reinterpret_cast<io_uring_cqe*>(done + params.cq_off.cqes);
    TheRing.Descriptor = descriptor;
    // As many flushes run at once as the kernel's workers allow, and by
    // default those are four a processor: every one of a set may run.
    unsigned workers[2] = {static_cast<unsigned>(FlushRingMax), 0};
    syscall(SYS_io_uring_register, descriptor, IORING_REGISTER_IOWQ_MAX_WORKERS, workers, 2);
    // The ring's workers share the descriptor table, and a shared table
    // that grows waits for a grace period of the kernel each time: it is
    // grown now, while none runs, to what the new texts in flight need.
    int limit = DescriptorLimit() - 1;
    long high = fcntl(descriptor, F_DUPFD, limit < DescriptorsGrown ? limit : DescriptorsGrown);
    if (high >= 0) close(static_cast<int>(high));
    return true;
}

// The ring is used no more: flushes of its still to come would be taken
// for later ones'.
void DropRing() {
    close(TheRing.Descriptor);
    TheRing.Descriptor = -1;
}

long Enter(unsigned submit, unsigned wait) {
    return syscall(SYS_io_uring_enter, TheRing.Descriptor, submit, wait, wait > 0 ? IORING_ENTER_GETEVENTS : 0U,
                   nullptr, 0);
}

// Some of the set were not taken: they stay in the ring, to be sent with
// the next set, so the ring is left once the taken ones are waited for.
bool LeaveAfterWait = false;

}  // namespace

int FlushRingSubmit(const int* descriptors, int count) {
    if (count > FlushRingMax) count = FlushRingMax;
    if (count <= 0 || !RingReady()) return 0;
    unsigned tail = *TheRing.AskedTail;
    for (int i = 0; i < count; ++i) {
        unsigned at = (tail + static_cast<unsigned>(i)) & TheRing.AskedMask;
        io_uring_sqe& entry = TheRing.Asked[at];
        std::memset(&entry, 0, sizeof entry);
        entry.opcode = IORING_OP_FSYNC;
        entry.fd = descriptors[i];
        entry.user_data = static_cast<unsigned long long>(i);
        TheRing.AskedOrder[at] = at;
    }
    __atomic_store_n(TheRing.AskedTail, tail + static_cast<unsigned>(count), __ATOMIC_RELEASE);
    long taken;
    do {
        taken = Enter(static_cast<unsigned>(count), 0);
    } while (taken < 0 && errno == EINTR);
    if (taken < 0) taken = 0;
    if (taken == 0) DropRing();
    else LeaveAfterWait = taken < count;
    return static_cast<int>(taken);
}

void FlushRingWait(int* outcomes, int taken) {
    bool drop = LeaveAfterWait;
    int left = taken;
    for (int i = 0; i < taken; ++i) outcomes[i] = -1;
    while (left > 0) {
        unsigned head = *TheRing.DoneHead;
        unsigned tail = __atomic_load_n(TheRing.DoneTail, __ATOMIC_ACQUIRE);
        for (; head != tail; ++head) {
            const io_uring_cqe& done = TheRing.Done[head & TheRing.DoneMask];
            if (done.user_data < static_cast<unsigned long long>(taken) && outcomes[done.user_data] < 0) {
                outcomes[done.user_data] = done.res < 0 ? -done.res : 0;
                --left;
            }
        }
        __atomic_store_n(TheRing.DoneHead, head, __ATOMIC_RELEASE);
        if (left == 0) break;
        long entered = Enter(0, static_cast<unsigned>(left));
        if (entered < 0 && errno != EINTR) {
            // Their outcomes cannot be had: none counts as flushed.
            int reason = errno;
            for (int i = 0; i < taken; ++i)
                if (outcomes[i] < 0) outcomes[i] = reason;
            drop = true;
            break;
        }
    }
    LeaveAfterWait = false;
    if (drop) DropRing();
}

#else
int FlushRingSubmit(const int*, int) { return 0; }
void FlushRingWait(int*, int) {}
#endif
