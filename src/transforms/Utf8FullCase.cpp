// One walk over the characters: ASCII letters straight off, every other
// character through the case tables, its full mappings where it is marked.
// Where the form of a character depends on what follows it and the chunk
// ends first, the walk stops there and the caller brings those bytes
// again before the next chunk.
#include "transforms/Utf8FullCase.h"

#include "transforms/CaseTransformsPaths.h"
#include "transforms/Utf8CaseTables.h"
#include "transforms/Utf8Casing.h"
#include "transforms/Utf8Sequences.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>  // SSE2, which every x86-64 processor has
#endif

namespace {

constexpr char32_t CapitalSigma = 0x03A3, FinalSigma = 0x03C2;

enum class Which : uint8_t { Upper, Lower, Title, Keep };

// The mapping chosen for c (whose entry is e), up to three characters
// into to: their count.
int Mapped(char32_t c, const Utf8CaseEntry& e, Which which, char32_t* to) {
    if (which == Which::Keep) {
        to[0] = c;
        return 1;
    }
    if ((e.Traits & Utf8Full) != 0) {
        const Utf8FullCase& f = Utf8FullCaseOf(c);
        const char32_t* m = which == Which::Upper ? f.Upper : which == Which::Lower ? f.Lower : f.Title;
        int k = 0;
        for (; k < 3 && m[k] != 0; ++k) to[k] = m[k];
        return k;
    }
    int32_t d = which == Which::Upper ? e.Upper : which == Which::Lower ? e.Lower : e.Title;
    to[0] = static_cast<char32_t>(static_cast<int32_t>(c) + d);
    return 1;
}

// The first two bytes of each character whose full case is its own: for
// each first byte, one bit for each second byte's low six bits. No
// continuation byte and no ASCII has any, so a byte's bit can be looked at
// wherever it stands, without knowing where characters start: a byte from
// C2 up always starts one, or stands alone.
struct FullPairs {
    uint64_t Second[256];
};

constexpr FullPairs MakeFullPairs() {
    FullPairs pairs{};
    for (const Utf8FullCase& f : Utf8FullCases) {
        uint8_t bytes[4] = {};
        EncodeInto(bytes, f.Code);
        pairs.Second[bytes[0]] |= uint64_t{1} << (bytes[1] & 0x3F);
    }
    return pairs;
}

constexpr FullPairs Pairs = MakeFullPairs();

bool MayBeFull(const uint8_t* p, int i) { return (Pairs.Second[p[i]] >> (p[i + 1] & 0x3F) & 1) != 0; }

#if defined(__x86_64__)
// The first bytes that SSE2 looks for: a few pairs of two bytes, where the
// first byte is common in European text (Latin-1 letters, Greek, the
// typographic quotes), and else the first byte alone.
struct BytePair {
    uint8_t First, Second;
};
constexpr BytePair CommonPairs[] = {{0xC3, 0x9F}, {0xC5, 0x89}, {0xC5, 0xBF}, {0xCE, 0x90},
                                    {0xCE, 0xB0}, {0xE2, 0x84}, {0xE2, 0xB1}};
constexpr uint8_t RareFirsts[] = {0xC4, 0xC7, 0xC8, 0xC9, 0xCA, 0xD6, 0xE1, 0xEA, 0xEF};

constexpr bool SseFinds(uint8_t first, uint8_t second) {
    for (uint8_t rare : RareFirsts)
        if (first == rare) return true;
    for (BytePair pair : CommonPairs)
        if (pair.First == first && pair.Second == second) return true;
    return false;
}

constexpr bool SseFindsEvery() {
    for (const Utf8FullCase& f : Utf8FullCases) {
        uint8_t bytes[4] = {};
        EncodeInto(bytes, f.Code);
        if (!SseFinds(bytes[0], bytes[1])) return false;
    }
    return true;
}
static_assert(SseFindsEvery(), "a character of the tables with a full case of its own that NextFullCase passes by");

// Bit k set where byte k of the 16 at p may start such a character.
uint32_t Candidates16(const uint8_t* p) {
    __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    auto is = [](__m128i v, uint8_t b) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b))); };
    __m128i found = _mm_setzero_si128();
    for (BytePair pair : CommonPairs) found = _mm_or_si128(found, _mm_and_si128(is(w, pair.First), is(next, pair.Second)));
    for (uint8_t rare : RareFirsts) found = _mm_or_si128(found, is(w, rare));
    return static_cast<uint32_t>(_mm_movemask_epi8(found));
}
#endif

// The first character from i on whose full case is its own, or n: sixteen
// bytes at a time without a branch, then the few that may be one looked at.
int NextFullCase(const uint8_t* p, int i, int n) {
    for (; i + 16 < n; i += 16) {
#if defined(__x86_64__)
        uint32_t hits = Candidates16(p + i);
#else
        uint32_t hits = 0;
        for (int k = 0; k < 16; ++k) hits |= static_cast<uint32_t>(MayBeFull(p, i + k)) << k;
#endif
        for (; hits != 0; hits &= hits - 1) {
            int at = i + std::countr_zero(hits);
            char32_t c = 0;
            if (MayBeFull(p, at) && CharacterAt(p, at, n, c) > 0 && (Utf8CaseOf(c).Traits & Utf8Full) != 0) return at;
        }
    }
    for (; i + 1 < n; ++i) {
        char32_t c = 0;
        if (MayBeFull(p, i) && CharacterAt(p, i, n, c) > 0 && (Utf8CaseOf(c).Traits & Utf8Full) != 0) return i;
    }
    return n;
}

const Utf8TurkicCase* TurkicCaseOf(char32_t c) {
    for (const Utf8TurkicCase& t : Utf8TurkicCases)
        if (t.Code == c && t.Condition != Utf8AfterI) return &t;
    return nullptr;
}

// Whether U+0307 follows at i: 1 yes, 0 no, -1 the chunk's end tells not yet.
int DotFollows(const uint8_t* in, int i, int n) {
    if (i < n && in[i] != 0xCC) return 0;
    if (i + 1 < n) return in[i + 1] == 0x87 ? 1 : 0;
    return -1;
}

constexpr uint64_t Ones = 0x0101010101010101ull;

// Eight bytes of ASCII at once in Upcase or Downcase: the letters' case bit
// set or cleared where a byte lies in the letters' range.
uint64_t AsciiCase8(uint64_t w, bool up) {
    uint64_t from = up ? 'a' : 'A';
    uint64_t above = (w + (0x80 - from) * Ones) & ~(w + (0x80 - from - 26) * Ones) & 0x80 * Ones;
    uint64_t bit = above >> 2;
    return up ? w & ~bit : w | bit;
}

// Whether the text so far ends in a cased character, after eight ASCII
// bytes: the last of them that is not case-ignorable tells.
void NoteAsciiCasing(bool& casedBefore, const uint8_t* p) {
    for (int k = 7; k >= 0; --k) {
        Casing casing = CasingOf(p[k]);
        if (casing != Casing::Open) {
            casedBefore = casing == Casing::Cased;
            return;
        }
    }
}

}  // namespace

int Utf8FullCaseChunk(const uint8_t* in, int n, uint8_t* out, char mode, bool turkic, uint8_t& wordStart,
                      bool& casedBefore, bool ends, int& held) {
    bool inWord = wordStart == 0;
    bool mixed = mode == 'M';
    int i = 0, o = 0;
    held = 0;
    bool blocks = !mixed && !turkic;
    while (i < n) {
        uint8_t b = in[i];
        if (blocks && b < 0x80 && i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, in + i, 8);
            if ((w & 0x80 * Ones) == 0) {
                w = AsciiCase8(w, mode == 'U');
                std::memcpy(out + o, &w, 8);
                NoteAsciiCasing(casedBefore, in + i);
                i += 8;
                o += 8;
                continue;
            }
        }
        bool asciiLetter = static_cast<uint8_t>((b | 0x20) - 'a') < 26;
        if (b < 0x80 && !(turkic && (b | 0x20) == 'i')) {
            if (asciiLetter) {
                bool up = mode == 'U' || (mixed && !inWord);
                out[o++] = static_cast<uint8_t>(up ? b & ~0x20 : b | 0x20);
                inWord = true;
                casedBefore = true;
            } else {
                out[o++] = b;
                inWord = IsWordByte(b);
                NoteCasing(casedBefore, CasingOf(b));
            }
            ++i;
            continue;
        }
        char32_t c = 0;
        int length = CharacterAt(in, i, n, c);
        if (length < 0 && !ends) {
            held = n - i;
            break;
        }
        if (length <= 0) {
            // A byte that starts no character, or one the input's end cut.
            out[o++] = b;
            ++i;
            inWord = false;
            casedBefore = false;
            continue;
        }
        const Utf8CaseEntry& e = Utf8CaseOf(c);
        Utf8Kind kind = e.Kind;
        Which which = mode == 'U' ? Which::Upper : mode == 'D' ? Which::Lower : Which::Keep;
        if (mixed && kind == Utf8Letter) which = inWord ? Which::Lower : Which::Title;
        char32_t to[3];
        int count = 0;
        int taken = length;
        const Utf8TurkicCase* t = turkic ? TurkicCaseOf(c) : nullptr;
        if (t != nullptr && which != Which::Keep) {
            int dot = t->Condition == Utf8NotBeforeDot && which == Which::Lower ? DotFollows(in, i + length, n) : 0;
            if (dot < 0 && !ends) {
                held = n - i;
                break;
            }
            if (dot == 1) {
                // I and the dot above it lower to i.
                to[count++] = 'i';
                taken += 2;
            } else {
                const char32_t* m = which == Which::Upper ? t->Upper : which == Which::Lower ? t->Lower : t->Title;
                for (; count < 3 && m[count] != 0; ++count) to[count] = m[count];
            }
        } else {
            count = Mapped(c, e, which, to);
        }
        if (c == CapitalSigma && which == Which::Lower && casedBefore) {
            Casing after = CasingAfter(in, i + length, n);
            if (after == Casing::Open && !ends && n - i + 3 <= Utf8HeldMax) {
                held = n - i;
                break;
            }
            if (after != Casing::Cased) to[0] = FinalSigma;
        }
        if ((e.Traits & Utf8CaseIgnorable) == 0) casedBefore = (e.Traits & Utf8Cased) != 0;
        if (mixed) {
            if (kind == Utf8Letter || kind == Utf8Apostrophe) inWord = true;
            else if (kind != Utf8Mark) inWord = false;
        }
        for (int k = 0; k < count; ++k) o += EncodeInto(out + o, to[k]);
        i += taken;
    }
    if (mixed) wordStart = inWord ? 0 : 1;
    return o;
}

namespace {

// The count bytes that the walk held back, into carry as Utf8CaseChunk
// holds them (its CasedBefore is the walk's already).
void HoldFull(Utf8Carry& carry, const uint8_t* bytes, int count) {
    std::memcpy(carry.Bytes, bytes, static_cast<size_t>(count));
    carry.Count = static_cast<uint8_t>(count);
    // Only a sigma waiting for what follows starts so: a cut one is one byte.
    carry.Sigma = count >= 2 && bytes[0] == 0xCE && bytes[1] == 0xA3;
    int whole = count;
    for (int s = count - 1; s >= 0 && s >= count - 3; --s) {
        if (IsContinuation(bytes[s])) continue;
        if (SequenceLength(bytes[s]) > count - s && ValidPrefix(bytes + s, count - s) == count - s) whole = s;
        break;
    }
    carry.Whole = static_cast<uint8_t>(carry.Sigma ? whole : 0);
}

// Whether the character before k belongs to a word, marks passed over as
// they go with the letter before them; inWord tells of the text before p.
bool WordBefore(const uint8_t* p, int k, bool inWord) {
    while (k > 0) {
        int s = k - 1;
        while (s > 0 && s > k - 4 && IsContinuation(p[s])) --s;
        char32_t c = 0;
        if (CharacterAt(p, s, k, c) != k - s) return false;
        Utf8Kind kind = Utf8CaseOf(c).Kind;
        if (kind != Utf8Mark) return kind == Utf8Letter || kind == Utf8Apostrophe;
        k = s;
    }
    return inWord;
}

// Copies the bytes [from, to) of the text that Head and then Body make.
int CopyReady(const Utf8Ready& ready, const uint8_t* body, int from, int to, uint8_t* out) {
    int o = 0;
    if (from < ready.HeadCount) {
        int n = (to < ready.HeadCount ? to : ready.HeadCount) - from;
        std::memcpy(out, ready.Head + from, static_cast<size_t>(n));
        o = n;
        from += n;
    }
    if (to > from) {
        std::memcpy(out + o, body + (from - ready.HeadCount), static_cast<size_t>(to - from));
        o += to - from;
    }
    return o;
}

}  // namespace

Utf8FullReady Utf8FullCaseOver(ConvBuffer& b, char mode, bool turkic, uint8_t& wordStart, Utf8Carry& carry, bool ends,
                               uint8_t* read, uint8_t* out) {
    uint8_t* p = mode == 'M' ? MixedView(b) : UpDownView(b);
    int n = b.Length;
    int before = carry.Count;
    std::memcpy(read, carry.Bytes, static_cast<size_t>(before));
    std::memcpy(read + before, p, static_cast<size_t>(n));
    if (turkic) {
        int held = 0;
        int count = Utf8FullCaseChunk(read, before + n, out, mode, true, wordStart, carry.CasedBefore, ends, held);
        HoldFull(carry, read + before + n - held, held);
        return {count, before + n - held};
    }
    bool inWord = wordStart == 0;
    Utf8Ready ready = Utf8CaseChunk(b, mode, wordStart, carry, ends);
    // The text converted stands for the same bytes as read, one for one:
    // each letter whose full case is its own takes it in their place.
    int taken = ready.HeadCount + ready.Body;
    int o = 0, last = 0;
    for (int k = NextFullCase(read, 0, taken); k < taken; k = NextFullCase(read, last, taken)) {
        o += CopyReady(ready, p, last, k, out + o);
        char32_t c = 0;
        int length = CharacterAt(read, k, taken, c);
        const Utf8CaseEntry& e = Utf8CaseOf(c);
        Which which = mode == 'U' ? Which::Upper : mode == 'D' ? Which::Lower : Which::Keep;
        if (mode == 'M' && e.Kind == Utf8Letter) which = WordBefore(read, k, inWord) ? Which::Lower : Which::Title;
        char32_t to[3];
        int count = Mapped(c, e, which, to);
        for (int m = 0; m < count; ++m) o += EncodeInto(out + o, to[m]);
        last = k + length;
    }
    o += CopyReady(ready, p, last, taken, out + o);
    return {o, taken};
}
