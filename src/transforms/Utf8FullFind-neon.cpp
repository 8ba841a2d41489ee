// The characters whose full case is their own, 16 bytes at a time on
// arm64, by the half-byte tables of Utf8FullGroups.h, each a table lookup
// of one register; the marked bytes come out as four bits each.
#include "transforms/Utf8FullFind.h"

#if defined(__aarch64__)

#include "transforms/Utf8FullGroups.h"

#include <arm_neon.h>

#include <bit>
#include <cstring>

namespace {

struct Lookups {
    uint8x16_t FirstHigh, FirstLow, SecondHigh, SecondLow;
};

inline uint8x16_t GroupsOf(uint8x16_t v, uint8x16_t high, uint8x16_t low) {
    return vandq_u8(vqtbl1q_u8(high, vshrq_n_u8(v, 4)), vqtbl1q_u8(low, vandq_u8(v, vdupq_n_u8(15))));
}

// Four bits set for each byte k of the 16 at p (bits 4k to 4k + 3) that may
// start such a character (the 17th byte read as the last one's second).
inline uint64_t Candidates16(const Lookups& l, const uint8_t* p) {
    uint8x16_t w = vld1q_u8(p);
    uint8x16_t next = vld1q_u8(p + 1);
    uint8x16_t both = vandq_u8(GroupsOf(w, l.FirstHigh, l.FirstLow), GroupsOf(next, l.SecondHigh, l.SecondLow));
    uint8x8_t bits = vshrn_n_u16(vreinterpretq_u16_u8(vtstq_u8(both, both)), 4);
    return vget_lane_u64(vreinterpret_u64_u8(bits), 0);
}

}  // namespace

int NeonFullCasesIn(const uint8_t* p, int i, int n, int* at, int most) {
    Lookups l{vld1q_u8(FullHalves.FirstHigh), vld1q_u8(FullHalves.FirstLow), vld1q_u8(FullHalves.SecondHigh),
              vld1q_u8(FullHalves.SecondLow)};
    int count = 0;
    uint8_t last[33] = {};
    for (int block = i;; block += 16) {
        const uint8_t* from = p + block;
        bool tail = block + 16 >= n;
        if (tail) {
            // The last bytes through a copy that ends in bytes of no character.
            if (block >= n) break;
            std::memcpy(last, p + block, static_cast<size_t>(n - block));
            from = last;
        } else if (vmaxvq_u8(vld1q_u8(from)) < 0x80) {
            continue;  // ASCII
        }
        for (uint64_t hits = Candidates16(l, from); hits != 0;) {
            int k = block + std::countr_zero(hits) / 4;
            hits &= ~(uint64_t{15} << (k - block) * 4);
            if (k >= n || !FullCaseAt(p, k, n)) continue;
            at[count++] = k;
            if (count == most) return count;
        }
        if (tail) break;
    }
    return count;
}

#endif
