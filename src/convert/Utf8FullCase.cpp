// One walk over the characters: ASCII letters straight off, every other
// character through the case tables, its full mappings where it is marked.
// Where the form of a character depends on what follows it and the chunk
// ends first, the walk stops there and the caller brings those bytes
// again before the next chunk.
#include "convert/Utf8FullCase.h"

#include "convert/CaseTransformsPaths.h"
#include "convert/Utf8CaseTables.h"
#include "convert/Utf8Casing.h"
#include "convert/Utf8Sequences.h"

#include <cstring>

namespace {

constexpr char32_t CapitalSigma = 0x03A3, FinalSigma = 0x03C2;

enum class Which : uint8_t { Upper, Lower, Title, Keep };

// The mapping chosen for c, up to three characters into to: their count.
int Mapped(char32_t c, Which which, char32_t* to) {
    if (which == Which::Keep) {
        to[0] = c;
        return 1;
    }
    const Utf8CaseEntry& e = Utf8CaseOf(c);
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

bool HasFullCase(char32_t c) { return (Utf8CaseOf(c).Traits & Utf8Full) != 0; }

// The first character from i on whose full case is its own, or n.
int NextFullCase(const uint8_t* p, int i, int n) {
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t c = 0;
        int length = CharacterAt(p, i, n, c);
        if (length > 0 && HasFullCase(c)) return i;
        i += length > 0 ? length : 1;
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

}  // namespace

int Utf8FullCaseChunk(const uint8_t* in, int n, uint8_t* out, char mode, bool turkic, uint8_t& wordStart,
                      bool& casedBefore, bool ends, int& held) {
    bool inWord = wordStart == 0;
    bool mixed = mode == 'M';
    int i = 0, o = 0;
    held = 0;
    while (i < n) {
        uint8_t b = in[i];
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
        Utf8Kind kind = Utf8CaseOf(c).Kind;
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
            count = Mapped(c, which, to);
        }
        if (c == CapitalSigma && which == Which::Lower && casedBefore) {
            Casing after = CasingAfter(in, i + length, n);
            if (after == Casing::Open && !ends && n - i + 3 <= Utf8HeldMax) {
                held = n - i;
                break;
            }
            if (after != Casing::Cased) to[0] = FinalSigma;
        }
        NoteCasing(casedBefore, CasingOf(c));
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

bool Utf8NeedsFull(const Utf8Carry& carry, const uint8_t* p, int n) {
    // The bytes held and the first few of the chunk, which end a cut
    // character; the rest of the chunk on its own.
    uint8_t joined[Utf8HeldMax + 3];
    int held = carry.Count;
    int take = n < 3 ? n : 3;
    std::memcpy(joined, carry.Bytes, static_cast<size_t>(held));
    std::memcpy(joined + held, p, static_cast<size_t>(take));
    int k = 0;
    while (k < held) {
        char32_t c = 0;
        int length = CharacterAt(joined, k, held + take, c);
        if (length > 0 && HasFullCase(c)) return true;
        k += length > 0 ? length : 1;
    }
    return NextFullCase(p, k - held, n) < n;
}

void Utf8HoldFull(Utf8Carry& carry, const uint8_t* bytes, int count) {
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
