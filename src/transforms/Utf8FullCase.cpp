// One walk over the characters: ASCII letters straight off, every other
// character through the case tables, its full mappings where it is marked.
// Where the form of a character depends on what follows it and the chunk
// ends first, the walk stops there and the caller brings those bytes
// again before the next chunk.
#include "transforms/Utf8FullCase.h"

#include "transforms/CaseTransformsPaths.h"
#include "transforms/Utf8CaseTables.h"
#include "transforms/Utf8Casing.h"
#include "transforms/Utf8FullFind.h"
#include "transforms/Utf8FullGroups.h"
#include "transforms/Utf8Sequences.h"

#include <bit>
#include <cstring>
#include <iterator>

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

// Copies the bytes [from, to) of the text that Head and then Body (the
// chunk's view, ChunkSize bytes) make to out + o, in an output of
// Utf8FullRoom(ChunkSize) bytes; returns the new o. The pieces between
// two letters are mostly short, so where both sides have room they go 32
// bytes at a time, up to 31 more read and written than the piece holds (the
// next piece writes over them), without the call of a copy of any length.
int CopyReady(const Utf8Ready& ready, const uint8_t* body, int from, int to, uint8_t* out, int o) {
    if (from < ready.HeadCount) {
        int n = (to < ready.HeadCount ? to : ready.HeadCount) - from;
        std::memcpy(out + o, ready.Head + from, static_cast<size_t>(n));
        o += n;
        from += n;
    }
    int n = to - from;
    if (n <= 0) return o;
    const uint8_t* text = body + (from - ready.HeadCount);
    if (n <= 1024 && from - ready.HeadCount + n + 32 <= ChunkSize && o + n + 32 <= Utf8FullRoom(ChunkSize)) {
        for (int k = 0; k < n; k += 32) std::memcpy(out + o + k, text + k, 32);
    } else {
        std::memcpy(out + o, text, static_cast<size_t>(n));
    }
    return o + n;
}

}  // namespace

namespace {

// Each marked character's full mappings as UTF-8, ready to copy: upper,
// lower and title case, in the order of Utf8FullCases.
struct FullBytes {
    uint8_t Length[3];
    uint8_t Bytes[3][13];  // room for three characters of four bytes, and one more to copy at once
    bool Kept[3];          // what the length-keeping way gives already (ß lower: ß)
};

struct FullBytesTable {
    FullBytes Of[std::size(Utf8FullCases)];
    uint8_t Narrow[0x800];  // one more than the index of a character of one or two bytes; 0: none
};

constexpr FullBytesTable MakeFullBytes() {
    FullBytesTable t{};
    for (size_t k = 0; k < std::size(Utf8FullCases); ++k) {
        const Utf8FullCase& f = Utf8FullCases[k];
        const char32_t* ways[3] = {f.Upper, f.Lower, f.Title};
        for (int w = 0; w < 3; ++w) {
            int length = 0;
            for (int m = 0; m < 3 && ways[w][m] != 0; ++m) length += EncodeInto(t.Of[k].Bytes[w] + length, ways[w][m]);
            t.Of[k].Length[w] = static_cast<uint8_t>(length);
            t.Of[k].Kept[w] = FullCaseKept(f, w);
        }
        if (f.Code < 0x800) t.Narrow[f.Code] = static_cast<uint8_t>(k + 1);
    }
    return t;
}

constexpr FullBytesTable Full = MakeFullBytes();
static_assert(std::size(Utf8FullCases) < 255, "the index of a character of two bytes fits a byte");

const FullBytes& FullBytesOf(char32_t c) {
    if (c < 0x800) return Full.Of[Full.Narrow[c] - 1];
    return Full.Of[&Utf8FullCaseOf(c) - Utf8FullCases];
}

}  // namespace

Utf8FullReady Utf8FullCaseOver(ConvBuffer& b, char mode, bool turkic, uint8_t& wordStart, Utf8Carry& carry, bool ends,
                               uint8_t* read, uint8_t* out) {
    uint8_t* p = mode == 'M' ? MixedView(b) : UpDownView(b);
    int n = b.Length;
    int before = carry.Count;
    std::memcpy(read, carry.Bytes, static_cast<size_t>(before));
    if (turkic) {
        std::memcpy(read + before, p, static_cast<size_t>(n));
        int held = 0;
        int count = Utf8FullCaseChunk(read, before + n, out, mode, true, wordStart, carry.CasedBefore, ends, held);
        HoldFull(carry, read + before + n - held, held);
        return {count, before + n - held};
    }
    // The letters whose full case is their own, found a batch at a time:
    // the first batch as the chunk is copied, before it converts, those
    // that start among the bytes held before it first (a character that
    // starts there ends within the chunk's first three bytes).
    constexpr int Batch = 256;
    int found[Utf8HeldMax + Batch];
    int heads = 0;
    if (before > 0) {
        int first = n < 3 ? n : 3;
        std::memcpy(read + before, p, static_cast<size_t>(first));
        heads = FullCasesIn(read, 0, before + first, found, Utf8HeldMax);
        while (heads > 0 && found[heads - 1] >= before) --heads;  // the chunk's own come with the rest
    }
    int count = CopyFullCasesIn(read + before, p, n, found + heads, Batch);
    bool further = count == Batch;
    for (int f = heads; f < heads + count; ++f) found[f] += before;
    count += heads;
    bool inWord = wordStart == 0;
    Utf8Ready ready = Utf8CaseChunk(b, mode, wordStart, carry, ends);
    // The text converted stands for the same bytes as read, one for one:
    // each letter whose full case is its own takes it in their place, up
    // to the bytes held back for the next chunk.
    int taken = ready.HeadCount + ready.Body;
    int o = 0, last = 0;
    for (;;) {
        for (int f = 0; f < count; ++f) {
            int k = found[f];
            if (k >= taken) {
                further = false;
                break;
            }
            o = CopyReady(ready, p, last, k, out, o);
            char32_t c = 0;
            int length = CharacterAt(read, k, taken, c);
            last = k + length;
            int way = mode == 'U' ? 0 : 1;
            if (mode == 'M') {
                if (Utf8CaseOf(c).Kind != Utf8Letter) {
                    std::memcpy(out + o, read + k, static_cast<size_t>(length));
                    o += length;
                    continue;
                }
                way = WordBefore(read, k, inWord) ? 1 : 2;
            }
            const FullBytes& to = FullBytesOf(c);
            if (o + static_cast<int>(sizeof to.Bytes[way]) <= Utf8FullRoom(ChunkSize)) {
                std::memcpy(out + o, to.Bytes[way], sizeof to.Bytes[way]);  // the whole row: one move
            } else {
                std::memcpy(out + o, to.Bytes[way], to.Length[way]);
            }
            o += to.Length[way];
        }
        if (!further) break;
        count = FullCasesIn(read, last, taken, found, Batch);
        further = count == Batch;
    }
    o = CopyReady(ready, p, last, taken, out, o);
    return {o, taken};
}

namespace {

// The letters of one chunk whose full case is their own, noted before it
// converts: where each starts in the text that the bytes held and then
// the chunk make, how long it is, and its full mappings.
// With the Turkic rules in Upcase, each i too.
constexpr int NotedMost = 1024, NotedIsMost = 4096;
struct NotedLetters {
    int At[Utf8HeldMax + NotedMost + NotedIsMost];
    uint8_t Length[Utf8HeldMax + NotedMost + NotedIsMost];
    uint8_t Way[Utf8HeldMax + NotedMost + NotedIsMost];  // of FullBytes: upper, lower, title
    const FullBytes* To[Utf8HeldMax + NotedMost + NotedIsMost];
    int Found[NotedIsMost];  // as the look gives them, before they are noted
};
NotedLetters Noted;

// i by the Turkish and Azeri rules: İ in Upcase.
constexpr FullBytes DottedI{{2, 1, 2}, {{0xC4, 0xB0}, {'i'}, {0xC4, 0xB0}}, {false, false, false}};

// Where each i of the n bytes at p stands, up to most of them: their
// count, most where there may be more.
int IsIn(const uint8_t* p, int n, int* at, int most) {
    int count = 0;
    int i = 0;
#if defined(__x86_64__)
    const __m128i letter = _mm_set1_epi8('i');
    for (; i + 16 <= n; i += 16) {
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        for (unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(w, letter))); hits != 0;
             hits &= hits - 1) {
            if (count == most) return most;
            at[count++] = i + std::countr_zero(hits);
        }
    }
#endif
    for (; i < n; ++i) {
        if (p[i] != 'i') continue;
        if (count == most) return most;
        at[count++] = i;
    }
    return count;
}

// Puts count bytes at k of the text that Head and then the chunk's view make.
void PutReady(Utf8Ready& ready, uint8_t* body, int k, const uint8_t* bytes, int count) {
    for (int m = 0; m < count; ++m, ++k) {
        if (k < ready.HeadCount) ready.Head[k] = bytes[m];
        else body[k - ready.HeadCount] = bytes[m];
    }
}

}  // namespace

namespace {

// The byte at k of the text that the count bytes at head and then body make.
uint8_t ByteOf(const uint8_t* head, int count, const uint8_t* body, int k) {
    return k < count ? head[k] : body[k - count];
}

// WordBefore over the text that head and then body make, as read: in
// the body alone while a character there starts there.
bool WordBeforeJoined(const uint8_t* head, int count, const uint8_t* body, int k, bool inWord) {
    for (int j = k - count; j > 0;) {
        int s = j - 1;
        while (s > 0 && s > j - 4 && IsContinuation(body[s])) --s;
        if (s == 0 && IsContinuation(body[0])) break;
        char32_t c = 0;
        if (CharacterAt(body, s, j, c) != j - s) return false;
        Utf8Kind kind = Utf8CaseOf(c).Kind;
        if (kind != Utf8Mark) return kind == Utf8Letter || kind == Utf8Apostrophe;
        j = s;
        k = j + count;
    }
    while (k > 0) {
        int s = k - 1;
        while (s > 0 && s > k - 4 && IsContinuation(ByteOf(head, count, body, s))) --s;
        uint8_t bytes[4] = {};
        for (int m = s; m < k; ++m) bytes[m - s] = ByteOf(head, count, body, m);
        char32_t c = 0;
        if (CharacterAt(bytes, 0, k - s, c) != k - s) return false;
        Utf8Kind kind = Utf8CaseOf(c).Kind;
        if (kind != Utf8Mark) return kind == Utf8Letter || kind == Utf8Apostrophe;
        k = s;
    }
    return inWord;
}

}  // namespace

bool Utf8FullCaseInPlace(ConvBuffer& b, char mode, bool turkic, uint8_t& wordStart, Utf8Carry& carry, bool ends,
                         uint8_t* out, Utf8FullInPlace& done) {
    if (turkic && mode != 'U') return false;
    bool mixed = mode == 'M';
    uint8_t* p = mixed ? MixedView(b) : UpDownView(b);
    int n = b.Length;
    int before = carry.Count;
    bool inWord = wordStart == 0;
    // Each letter found, with the way it goes: upper, lower, or in
    // Mixedcase lower or title by the character before it (its text as
    // read, the bytes held and the chunk's own); kept only where the
    // length-keeping way does not give its full case already (which is so
    // of every character but a letter in Mixedcase).
    int count = 0;
    auto note = [&](int at, const uint8_t* text, int from, int end) {
        char32_t c = 0;
        int bytes = CharacterAt(text, from, end, c);
        int way = mode == 'U' ? 0 : 1;
        if (mixed) {
            if (Utf8CaseOf(c).Kind != Utf8Letter) return;
            way = WordBeforeJoined(carry.Bytes, before, p, at, inWord) ? 1 : 2;
        }
        const FullBytes& to = FullBytesOf(c);
        if (to.Kept[way]) return;
        Noted.At[count] = at;
        Noted.Length[count] = static_cast<uint8_t>(bytes);
        Noted.Way[count] = static_cast<uint8_t>(way);
        Noted.To[count++] = &to;
    };
    if (before > 0) {
        // A character that starts among the bytes held ends within the
        // chunk's first three.
        uint8_t joined[Utf8HeldMax + 3];
        int first = n < 3 ? n : 3;
        std::memcpy(joined, carry.Bytes, static_cast<size_t>(before));
        std::memcpy(joined + before, p, static_cast<size_t>(first));
        int found = FullCasesIn(joined, 0, before + first, Noted.Found, Utf8HeldMax);
        for (int f = 0; f < found && Noted.Found[f] < before; ++f)
            note(Noted.Found[f], joined, Noted.Found[f], before + first);
    }
    int found = (mode == 'D' ? FullLowerCasesIn : FullCasesIn)(p, 0, n, Noted.Found, NotedMost);
    if (found == NotedMost) return false;
    for (int f = 0; f < found; ++f) note(Noted.Found[f] + before, p, Noted.Found[f], n);
    if (turkic) {
        // The bytes held in Upcase are a character cut, never an i: the
        // chunk's own i join the letters, in order, from the end.
        int is = IsIn(p, n, Noted.Found, NotedIsMost);
        if (is == NotedIsMost) return false;
        int f = count - 1;
        for (int m = count + is - 1, k = is - 1; k >= 0; --m) {
            if (f >= 0 && Noted.At[f] > Noted.Found[k] + before) {
                Noted.At[m] = Noted.At[f];
                Noted.Length[m] = Noted.Length[f];
                Noted.Way[m] = Noted.Way[f];
                Noted.To[m] = Noted.To[f];
                --f;
            } else {
                Noted.At[m] = Noted.Found[k--] + before;
                Noted.Length[m] = 1;
                Noted.Way[m] = 0;
                Noted.To[m] = &DottedI;
            }
        }
        count += is;
    }
    done.Ready = Utf8CaseChunk(b, mode, wordStart, carry, ends);
    Utf8Ready& ready = done.Ready;
    int taken = ready.HeadCount + ready.Body;
    // The text converted stands for the same bytes as read, one for one:
    // a full case as long as its letter takes its bytes' place.
    int f = 0;
    for (; f < count && Noted.At[f] < taken; ++f) {
        const FullBytes& to = *Noted.To[f];
        int way = Noted.Way[f];
        if (to.Length[way] != Noted.Length[f]) break;
        PutReady(ready, p, Noted.At[f], to.Bytes[way], to.Length[way]);
    }
    if (f == count || Noted.At[f] >= taken) {
        done.HeadKept = ready.HeadCount;
        done.Kept = ready.Body;
        done.Count = 0;
        return true;
    }
    // From the first of another length on, the text moves.
    int last = Noted.At[f];
    done.HeadKept = last < ready.HeadCount ? last : ready.HeadCount;
    done.Kept = last - done.HeadKept;
    int o = 0;
    for (; f < count && Noted.At[f] < taken; ++f) {
        int k = Noted.At[f];
        o = CopyReady(ready, p, last, k, out, o);
        last = k + Noted.Length[f];
        const FullBytes& to = *Noted.To[f];
        int way = Noted.Way[f];
        if (o + static_cast<int>(sizeof to.Bytes[way]) <= Utf8FullRoom(ChunkSize)) {
            std::memcpy(out + o, to.Bytes[way], sizeof to.Bytes[way]);  // the whole row: one move
        } else {
            std::memcpy(out + o, to.Bytes[way], to.Length[way]);
        }
        o += to.Length[way];
    }
    done.Count = CopyReady(ready, p, last, taken, out, o);
    return true;
}
