// The ASCII transforms go over the whole chunk first, at their own speed:
// they change only the 52 ASCII letters, which are never part of a longer
// character. A chunk with no byte from 0x80 up is then done. Otherwise a
// walk takes the characters from U+0080 up one by one, skipping runs of
// ASCII eight bytes at a time; in Mixedcase the ASCII transform took every
// byte from 0x80 up for no word byte, so a letter right after a character
// that belongs to a word is made lower case again. A chunk with many such
// bytes (Greek, Cyrillic, accented Latin) goes 64 bytes at a time instead,
// in every mode, and leaves only the chunk's last bytes to the walk. On
// processors with AVX-512 VBMI, or else AVX2, the blocks of 64 bytes take
// the place of the ASCII transform in Upcase and Downcase, and of the walk
// in all three modes, up to the chunk's last bytes.
#include "transforms/Utf8Transforms.h"

#include "transforms/CaseTransforms.h"
#include "transforms/CaseTransformsPaths.h"
#include "transforms/Utf8Blocks.h"
#include "transforms/Utf8CaseTables.h"
#include "transforms/Utf8Casing.h"
#include "transforms/Utf8LongCharacters.h"
#include "transforms/Utf8NarrowCases.h"
#include "transforms/Utf8Sequences.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>  // SSE2, which every x86-64 processor has
#endif

namespace {

// The first byte from 0x80 up in [i, end), or end.
int NextHigh(const uint8_t* p, int i, int end) {
    constexpr uint64_t High = 0x8080808080808080ull;
    for (; i + 8 <= end; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        w &= High;
        if (w != 0) {
            if constexpr (std::endian::native == std::endian::little) return i + std::countr_zero(w) / 8;
            else return i + std::countl_zero(w) / 8;
        }
    }
    while (i < end && p[i] < 0x80) ++i;
    return i;
}

void LowerLetter(uint8_t& c) {
    if (static_cast<uint8_t>((c | 0x20) - 'a') < 26) c = static_cast<uint8_t>(c | 0x20);
}

// Where the bytes held back begin: at the last character's start when the
// chunk cut it off and what is there may still become valid; else n.
int HeldBackFrom(const uint8_t* p, int from, int n) {
    for (int s = n - 1; s >= from && s >= n - 3; --s) {
        if (IsContinuation(p[s])) continue;
        int length = SequenceLength(p[s]);
        if (length > n - s && ValidPrefix(p + s, n - s) == n - s) return s;
        return n;
    }
    return n;
}

constexpr uint8_t SigmaLead = 0xCE, SigmaSecond = 0xA3;  // Σ

// Σ becomes ς in the text as read, before it converts: ς lowers to itself
// and takes Σ again as a Mixedcase word's first letter, so every path
// through the chunk gives the final form without knowing of it.
void MakeFinal(uint8_t* at) {
    at[0] = 0xCF;
    at[1] = 0x82;
}

// Each capital sigma of [from, end) where the final form holds takes it;
// casedBefore tells of the text before from. Returns where the bytes held
// back begin: at a sigma whose form waits for the next chunk (which leaves
// room in the carry for a character that the chunk's end cut), else end.
int MarkFinalSigmas(uint8_t* p, int from, int end, int n, bool ends, bool casedBefore) {
    for (int k = from + 1; k < end;) {
        const void* hit = std::memchr(p + k, SigmaSecond, static_cast<size_t>(end - k));
        if (hit == nullptr) break;
        int j = static_cast<int>(static_cast<const uint8_t*>(hit) - p) - 1;
        k = j + 2;
        if (p[j] != SigmaLead) continue;
        Casing before = CasingBefore(p, from, j);
        if (before == Casing::Open ? !casedBefore : before != Casing::Cased) continue;
        Casing after = CasingAfter(p, j + 2, n);  // n: a byte cut at end may be none
        if (after == Casing::Cased) continue;
        if (after == Casing::Open && !ends && n - j + 3 <= Utf8HeldMax) return j;
        MakeFinal(p + j);
    }
    return end;
}

// The bytes held back, with the first bytes of this chunk: a sigma held
// given its form, the whole characters converted, and the cut one
// converted once whole, else passed as it is. False when the chunk was
// too short to tell, and all of it joined the bytes held (a cut sigma
// waiting in turn lets the whole characters before it go, in Head).
bool FinishCarried(uint8_t* p, int n, char mode, bool& inWord, Utf8Carry& carry, bool ends, Utf8Ready& ready,
                   int& from) {
    int held = carry.Count;
    int whole = carry.Whole;
    int cut = held - whole;
    uint8_t joined[4];
    int length = 0, need = 0;
    bool valid = false;
    if (cut > 0) {
        std::memcpy(joined, carry.Bytes + whole, static_cast<size_t>(cut));
        length = SequenceLength(joined[0]);
        need = length > cut ? length - cut : 0;  // the carry holds only the start of a character
        int take = n < need ? n : need;
        std::memcpy(joined + cut, p, static_cast<size_t>(take));
        int prefix = ValidPrefix(joined, cut + take);
        if (prefix == cut + take && take < need && !ends) {
            std::memcpy(carry.Bytes + held, p, static_cast<size_t>(n));
            carry.Count = static_cast<uint8_t>(held + n);
            return false;
        }
        valid = prefix == length;
    }
    char32_t c = 0;
    if (valid) DecodeAt(joined, length, c);
    if (carry.Sigma) {
        int after = valid ? need : 0;
        Casing casing = cut == 0 ? CasingAfter(p, 0, n) : !valid ? Casing::Uncased : CasingOf(c);
        if (casing == Casing::Open && valid) casing = CasingAfter(p, after, n);
        if (casing == Casing::Open && !ends && held + n + 3 <= Utf8HeldMax) {
            std::memcpy(carry.Bytes + held, p, static_cast<size_t>(n));
            carry.Count = static_cast<uint8_t>(held + n);
            carry.Whole = static_cast<uint8_t>(held + HeldBackFrom(p, after, n));
            return false;
        }
        if (casing != Casing::Cased) MakeFinal(carry.Bytes);
        carry.Sigma = false;
    }
    for (int k = 0; k < whole;) {
        char32_t w = 0;
        int at = CharacterAt(carry.Bytes, k, whole, w);
        if (at < 1) at = 1;  // none: only whole characters are held
        NoteCasing(carry.CasedBefore, CasingOf(w));
        char32_t to = Utf8MapCase(w, mode, inWord);
        if (to != w) EncodeAt(carry.Bytes + k, at, to);
        k += at;
    }
    if (valid && c == U'\u03A3' && mode != 'U' && carry.CasedBefore) {
        Casing after = CasingAfter(p, need, n);
        if (after == Casing::Open && !ends && cut + n + 3 <= Utf8HeldMax) {
            // The sigma that the chunk's end cut waits in turn: the whole
            // characters before it go.
            std::memcpy(ready.Head, carry.Bytes, static_cast<size_t>(whole));
            ready.HeadCount = whole;
            std::memcpy(carry.Bytes, joined, static_cast<size_t>(cut));
            std::memcpy(carry.Bytes + cut, p, static_cast<size_t>(n));
            carry.Count = static_cast<uint8_t>(cut + n);
            carry.Whole = static_cast<uint8_t>(cut + HeldBackFrom(p, need, n));
            carry.Sigma = true;
            return false;
        }
        if (after != Casing::Cased) {
            MakeFinal(joined);
            c = U'\u03C2';
        }
    }
    if (valid) {
        NoteCasing(carry.CasedBefore, CasingOf(c));
        char32_t to = Utf8MapCase(c, mode, inWord);
        if (to != c) EncodeAt(joined, length, to);
        std::memcpy(carry.Bytes + whole, joined, static_cast<size_t>(cut));
        std::memcpy(p, joined + cut, static_cast<size_t>(need));
        from = need;
    } else if (cut > 0) {
        inWord = false;
        carry.CasedBefore = false;
    }
    std::memcpy(ready.Head, carry.Bytes, static_cast<size_t>(held));
    ready.HeadCount = held;
    carry.Count = carry.Whole = 0;
    return true;
}

// The two bytes that each two-byte character becomes in each way of the
// narrow cases, and its word class, looked up by its two bytes as they
// stand (the first low), with the bits that every such pair shares masked
// off: one load, one lookup and one store a character. The pairs of the
// common scripts lie close together: the first bytes before one
// continuation byte share a line of the cache.
constexpr int PairIndexMask = 0x3F1F;

inline int PairIndex(const uint8_t* at) { return (at[0] | at[1] << 8) & PairIndexMask; }

inline void PutPair(uint8_t* at, uint16_t pair) {
    at[0] = static_cast<uint8_t>(pair);
    at[1] = static_cast<uint8_t>(pair >> 8);
}

struct PairCases {
    uint16_t To[4][PairIndexMask + 1];
    uint8_t Word[PairIndexMask + 1];
};

constexpr PairCases MakePairCases() {
    PairCases t{};
    for (int index = 0; index <= PairIndexMask; ++index) {
        unsigned c = (index & 0x1Fu) << 6 | (index >> 8 & 0x3Fu);
        for (int k = 0; k < 4; ++k) {
            unsigned m = Utf8NarrowCases.To[k][c];
            t.To[k][index] = static_cast<uint16_t>((0xC0 | (m >> 6 & 0x1F)) | (0x80 | (m & 0x3F)) << 8);
        }
        t.Word[index] = Utf8NarrowCases.Word[c];
    }
    return t;
}

constexpr PairCases Pairs = MakePairCases();

constexpr uint64_t Ones = 0x0101010101010101ull;

// Whether any byte of [from, end) is from 0x80 up: 128 bytes at a time,
// which on ASCII text costs a few percent of the chunk's read.
bool AnyHigh(const uint8_t* p, int from, int end) {
    int k = from;
#if defined(__x86_64__)
    for (; k + 128 <= end; k += 128) {
        auto at = [&](int o) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + o)); };
        __m128i low = _mm_or_si128(_mm_or_si128(at(0), at(16)), _mm_or_si128(at(32), at(48)));
        __m128i high = _mm_or_si128(_mm_or_si128(at(64), at(80)), _mm_or_si128(at(96), at(112)));
        if (_mm_movemask_epi8(_mm_or_si128(low, high)) != 0) return true;
    }
#endif
    uint8_t all = 0;
    for (; k < end; ++k) all = static_cast<uint8_t>(all | p[k]);
    return all >= 0x80;
}

// The bytes from 0x80 up in [from, end), eight at a time: each byte of a
// word counts its own, up to 255 words, before the eight counts are added.
int HighBytes(const uint8_t* p, int from, int end) {
    int count = 0;
    int i = from;
    while (i + 8 <= end) {
        uint64_t lanes = 0;
        for (int k = 0; k < 255 && i + 8 <= end; ++k, i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            lanes += (w >> 7) & Ones;
        }
        uint64_t pairs = (lanes & 0x00FF00FF00FF00FFull) + ((lanes >> 8) & 0x00FF00FF00FF00FFull);
        count += static_cast<int>((pairs * 0x0001000100010001ull) >> 48);
    }
    for (; i < end; ++i) count += p[i] >> 7;
    return count;
}
// Upcase and Downcase of the characters from U+0080 up, once the ASCII
// transform has gone over the chunk: 64 bytes at a time, the starts of
// the two-byte characters (C2 to DF, then a continuation byte) found as
// one bit each without a branch, then each converted through the pair
// table; a branch per character would go the wrong way half the time on
// text of mixed scripts. The longer characters take the long way, and
// the last bytes of the chunk the walk.
// The 64 bytes at p (and the one after them): bit k of leads set where a
// two-byte character starts at byte k, of longs where a byte from 0xE0 up
// stands (a longer character's start, or a byte that starts none).
#if !defined(__x86_64__)
constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;

// Bit 7 set in each byte of w that is 0, exactly.
constexpr uint64_t ZeroBytes(uint64_t w) { return ~(((w & Low7) + Low7) | w | Low7); }

// Bit k set for each byte k of w (the first byte in bit 0) with bit 7 set.
constexpr uint64_t ByteBits(uint64_t high) { return ((high >> 7) * 0x0102040810204080ull) >> 56; }
#endif

void Classify64(const uint8_t* p, uint64_t& leads, uint64_t& longs, uint64_t& high) {
    leads = longs = high = 0;
#if defined(__x86_64__)
    // The bytes as signed numbers: C2 to DF are -62 to -33, continuation
    // bytes -128 to -65, E0 to FF -32 to -1.
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < 64; k += 16) {
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 1));
        __m128i lead = _mm_and_si128(_mm_cmpgt_epi8(w, _mm_set1_epi8(-63)), _mm_cmplt_epi8(w, _mm_set1_epi8(-32)));
        __m128i two = _mm_and_si128(lead, _mm_cmplt_epi8(next, _mm_set1_epi8(-64)));
        __m128i longer = _mm_and_si128(_mm_cmpgt_epi8(w, _mm_set1_epi8(-33)), _mm_cmplt_epi8(w, zero));
        leads |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(two))} << k;
        longs |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(longer))} << k;
        high |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(w))} << k;
    }
#else
    for (int k = 0; k < 64; k += 8) {
        uint64_t w, next;
        std::memcpy(&w, p + k, 8);
        std::memcpy(&next, p + k + 1, 8);
        uint64_t lead = ZeroBytes((w & 0xE0 * Ones) ^ 0xC0 * Ones) & ~ZeroBytes((w & 0xFE * Ones) ^ 0xC0 * Ones) &
                        ZeroBytes((next & 0xC0 * Ones) ^ 0x80 * Ones);
        leads |= ByteBits(lead) << k;
        longs |= ByteBits(ZeroBytes((w & 0xE0 * Ones) ^ 0xE0 * Ones)) << k;
        high |= ByteBits(w & 0x80 * Ones) << k;
    }
#endif
}

// Bit k set where byte k of the 64 at p is an ASCII letter or an
// apostrophe: a byte of a word.
uint64_t WordBytes64(const uint8_t* p) {
    uint64_t words = 0;
#if defined(__x86_64__)
    for (int k = 0; k < 64; k += 16) {
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        __m128i folded = _mm_or_si128(w, _mm_set1_epi8(0x20));  // the bytes from 0x80 up stay below zero
        __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                       _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
        __m128i word = _mm_or_si128(letter, _mm_cmpeq_epi8(w, _mm_set1_epi8('\'')));
        words |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(word))} << k;
    }
#else
    for (int k = 0; k < 64; ++k) words |= uint64_t{IsWordByte(p[k])} << k;
#endif
    return words;
}

int ConvertBlocksUpDown(uint8_t* p, int from, int end, char mode) {
    static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
    if constexpr (std::endian::native != std::endian::little) return from;
    const uint16_t* to = Pairs.To[mode == 'U' ? 0 : 1];
    bool up = mode == 'U';
    int i = from;
    for (; i + 65 <= end; i += 64) {
        uint64_t leads, longs, high;
        Classify64(p + i, leads, longs, high);
        for (; leads != 0; leads &= leads - 1) {
            uint8_t* at = p + i + std::countr_zero(leads);
            PutPair(at, to[PairIndex(at)]);
        }
        for (; longs != 0; longs &= longs - 1) {
            int j = i + std::countr_zero(longs);
            if (IsThreeBytesAt(p, j, end)) ConvertThreeBytes(p + j, up);
            else ConvertLongCharacter(p, j, end, up);
        }
    }
    return i;
}

// Mixedcase of the characters from U+0080 up, once the ASCII transform has
// gone over the chunk, 64 bytes at a time: the bytes from 0x80 up but the
// second bytes of two-byte characters are found as bits, without the walk's
// look for each; each is then a character's start, a byte that starts none,
// or a longer character's continuation, passed. The word state goes from
// character to character as in the walk: from is where one starts, inWord
// tells of the one before it. Returns where the walk goes on: the next
// character's start, no byte from 0x80 up before the last 65.
int ConvertBlocksMixed(uint8_t* p, int from, int end, bool& inWord) {
    if constexpr (std::endian::native != std::endian::little) return from;
    int i = from;  // the next character's start: every byte before it is done
    // Bit k: the byte before byte k of the block is of a word, as the ASCII
    // transform left it (a byte from 0x80 up counts as none).
    uint64_t wordBefore = from > 0 && IsWordByte(p[from - 1]);
    for (int block = from; block + 65 <= end; block += 64) {
        uint64_t leads, longs, high;
        Classify64(p + block, leads, longs, high);
        uint64_t words = WordBytes64(p + block);
        wordBefore |= words << 1;
        for (uint64_t starts = high & ~(leads << 1); starts != 0; starts &= starts - 1) {
            int j = block + std::countr_zero(starts);
            if (j < i) continue;
            if (j > i) inWord = (wordBefore >> (j - block) & 1) != 0;
            if ((leads >> (j - block) & 1) != 0) {
                int index = PairIndex(p + j);
                PutPair(p + j, Pairs.To[2 + inWord][index]);
                uint8_t w = Pairs.Word[index];
                inWord = w == 1 || (w == 2 && inWord);
                i = j + 2;
            } else {
                char32_t c = 0;
                int length = DecodeAt(p + j, end - j, c);
                if (length == 0) {
                    inWord = false;
                    i = j + 1;
                    continue;
                }
                char32_t to = Utf8MapCase(c, 'M', inWord);
                if (to != c) EncodeAt(p + j, length, to);
                i = j + length;
            }
            if (inWord && i < end) LowerLetter(p[i]);
        }
        wordBefore = words >> 63;
    }
    return i;
}

}  // namespace

char32_t Utf8MapCase(char32_t c, char mode, bool& inWord) {
    const Utf8CaseEntry& e = Utf8CaseOf(c);
    int32_t at = static_cast<int32_t>(c);
    if (mode == 'U') return static_cast<char32_t>(at + e.Upper);
    if (mode == 'D') return static_cast<char32_t>(at + e.Lower);
    switch (e.Kind) {
    case Utf8Letter: {
        char32_t to = static_cast<char32_t>(at + (inWord ? e.Lower : e.Title));
        inWord = true;
        return to;
    }
    case Utf8Apostrophe: inWord = true; return c;
    case Utf8Mark: return c;  // a mark goes with the letter before it
    case Utf8Other: break;
    }
    inWord = false;
    return c;
}

namespace {

// A path of 64-byte blocks: the functions of Utf8Blocks.h it is made of.
struct WideUtf8Path {
    bool (*Runs)();
    int (*UpDown)(uint8_t* p, int from, int end, char mode);
    int (*Mixed)(uint8_t* p, int from, int end, bool& inWord);
    bool (*AnyHigh)(const uint8_t* p, int from, int end);
};
#if defined(CC_UTF8_AVX512)
constexpr WideUtf8Path Avx512Blocks{Avx512Utf8Runs, Avx512Utf8UpDown, Avx512Utf8Mixed, Avx512AnyHigh};
#endif
#if defined(CC_UTF8_AVX2)
constexpr WideUtf8Path Avx2Blocks{Avx2Utf8Runs, Avx2Utf8UpDown, Avx2Utf8Mixed, Avx2AnyHigh};
#endif

// The blocks of the path, none for the portable one or a path not built here.
const WideUtf8Path* WideOf(Utf8Path path) {
    switch (path) {
#if defined(CC_UTF8_AVX512)
        case Utf8Path::Avx512: return &Avx512Blocks;
#endif
#if defined(CC_UTF8_AVX2)
        case Utf8Path::Avx2: return &Avx2Blocks;
#endif
        default: return nullptr;
    }
}

}  // namespace

bool Utf8PathRuns(Utf8Path path) {
    if (path == Utf8Path::Portable) return true;
    const WideUtf8Path* blocks = WideOf(path);
    return blocks != nullptr && blocks->Runs();
}

Utf8Path ChosenUtf8Path() {
    static const Utf8Path Chosen = Utf8PathRuns(Utf8Path::Avx512) ? Utf8Path::Avx512
                                   : Utf8PathRuns(Utf8Path::Avx2) ? Utf8Path::Avx2
                                                                  : Utf8Path::Portable;
    return Chosen;
}

const char* Utf8PathName(Utf8Path path) {
    switch (path) {
        case Utf8Path::Portable: return "portable";
        case Utf8Path::Avx512: return "avx512";
        case Utf8Path::Avx2: return "avx2";
    }
    return "?";
}

Utf8Ready Utf8CaseChunk(ConvBuffer& b, char mode, uint8_t& wordStart, Utf8Carry& carry, bool ends) {
    return Utf8CaseChunkOn(ChosenUtf8Path(), b, mode, wordStart, carry, ends);
}

Utf8Ready Utf8CaseChunkOn(Utf8Path path, ConvBuffer& b, char mode, uint8_t& wordStart, Utf8Carry& carry,
                          bool ends) {
    const WideUtf8Path* blocks = WideOf(path);
    bool wide = blocks != nullptr;
    bool mixed = mode == 'M';
    uint8_t* p = mixed ? MixedView(b) : UpDownView(b);
    int n = b.Length;
    Utf8Ready ready{};
    bool inWord = wordStart == 0;
    int from = 0;
    if (carry.Count > 0 && !FinishCarried(p, n, mode, inWord, carry, ends, ready, from)) {
        if (mixed) wordStart = inWord ? 0 : 1;
        return ready;
    }
    int cutAt = ends ? n : HeldBackFrom(p, from, n);
    int end = cutAt;
    bool sigmas = mode != 'U';
    // Text without a byte from 0x80 up holds no sigma; the ASCII
    // transform alone converts it, and one look tells both.
    bool high = wide || AnyHigh(p, from, cutAt);
    if (sigmas && high) end = MarkFinalSigmas(p, from, cutAt, n, ends, carry.CasedBefore);
    if (end < n) {
        std::memcpy(carry.Bytes, p + end, static_cast<size_t>(n - end));
        carry.Count = static_cast<uint8_t>(n - end);
        carry.Whole = static_cast<uint8_t>(cutAt - end);
        carry.Sigma = end < cutAt;
    }
    if (sigmas) NoteCasing(carry.CasedBefore, CasingBefore(p, from, end));
    if (n > 0) {
        if (mixed) {
            b.StartFlag = inWord ? 0 : 1;  // counts only where the chunk starts with its own byte
            MixedcaseChunk(b);
        } else if (wide) {
            // The blocks take the ASCII letters too; the bytes before from
            // and from end on are parts of longer characters.
        } else if (mode == 'U') {
            UpcaseChunk(b);
        } else {
            DowncaseChunk(b);
        }
    }
    int i = from;
    if (mixed && from > 0 && inWord && i < end) LowerLetter(p[i]);
    bool anyHigh = high;
    if (wide) {
        i = mixed ? blocks->Mixed(p, from, end, inWord) : blocks->UpDown(p, from, end, mode);
        anyHigh = blocks->AnyHigh(p, i, end);
    }
    if (mixed && wide && inWord && i < end) LowerLetter(p[i]);
    if (!anyHigh) {
        if (mixed && end > i) inWord = IsWordByte(p[end - 1]);
        i = end;
    } else if (!wide && HighBytes(p, from, end) * 8 > end - from) {
        // A character the blocks converted that runs on past their end
        // leaves continuation bytes there, which the walk passes as they are.
        i = mixed ? ConvertBlocksMixed(p, i, end, inWord) : ConvertBlocksUpDown(p, from, end, mode);
    }
    while (i < end) {
        int j = NextHigh(p, i, end);
        if (mixed && j > i) inWord = IsWordByte(p[j - 1]);
        if (j == end) break;
        uint8_t lead = p[j];
        if (static_cast<uint8_t>(lead - 0xC2) < 0x1E && j + 1 < end && IsContinuation(p[j + 1])) {
            int index = PairIndex(p + j);
            PutPair(p + j, Pairs.To[mixed ? 2 + inWord : mode == 'U' ? 0 : 1][index]);
            if (mixed) {
                uint8_t w = Pairs.Word[index];
                inWord = w == 1 || (w == 2 && inWord);
            }
            i = j + 2;
            if (mixed && inWord && i < end) LowerLetter(p[i]);
            continue;
        }
        char32_t c = 0;
        int length = DecodeAt(p + j, end - j, c);
        if (length == 0) {
            inWord = false;
            i = j + 1;
            continue;
        }
        char32_t to = Utf8MapCase(c, mode, inWord);
        if (to != c) EncodeAt(p + j, length, to);
        i = j + length;
        if (mixed && inWord && i < end) LowerLetter(p[i]);
    }
    ready.Body = end;
    // Only Mixedcase carries the word state on, to the next file too.
    if (mixed) wordStart = inWord ? 0 : 1;
    return ready;
}
