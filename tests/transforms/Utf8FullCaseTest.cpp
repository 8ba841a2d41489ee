// The full case mappings over chunks: lengths change, the Turkish and
// Azeri rules take the place of the others for i and I, and whatever waits
// for the next chunk comes out as if the text were one chunk.
#include "transforms/Utf8FullCase.h"

#include "transforms/Utf8FullFind.h"
#include "transforms/Utf8FullGroups.h"
#include "transforms/Utf8Sequences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The pieces through one chunk each, the bytes held back put in front of
// the next as the pass does, the input ending after the last.
std::string Convert(const std::vector<std::string>& pieces, char mode, bool turkic = false) {
    static uint8_t in[Utf8HeldMax + ChunkSize];
    static uint8_t out[Utf8FullRoom(ChunkSize)];
    uint8_t wordStart = 1;
    bool casedBefore = false;
    std::string carry, text;
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string whole = carry + pieces[i];
        std::memcpy(in, whole.data(), whole.size());
        int held = 0;
        int n = Utf8FullCaseChunk(in, static_cast<int>(whole.size()), out, mode, turkic, wordStart, casedBefore,
                                  i + 1 == pieces.size(), held);
        EXPECT_LE(n, Utf8FullRoom(static_cast<int>(pieces[i].size())));
        EXPECT_LE(held, Utf8HeldMax);
        text.append(reinterpret_cast<char*>(out), static_cast<size_t>(n));
        carry = whole.substr(whole.size() - static_cast<size_t>(held));
    }
    EXPECT_EQ(carry, "") << "nothing held back at the end";
    return text;
}

TEST(Utf8FullCase, LettersTakeTheirFullCase) {
    struct {
        char Mode;
        const char* In;
        const char* Out;
    } cases[] = {
        {'U', "straße ﬁne ŉ ΐ ǰ ᾀ ﬀ և", "STRASSE FINE ʼN Ι\xcc\x88\xcc\x81 J\xcc\x8c ἈΙ FF ԵՒ"},
        {'M', "straße ßa ﬁne ﬀ ᾀ ŉ", "Straße Ssa Fine Ff ᾈ ʼN"},
        {'D', "İSTANBUL ẞ K Ⱥ Ω", "i̇stanbul ß k ⱥ ω"},
        {'U', "ı ſ ⱥ ɐ", "I S Ⱥ Ɐ"},                      // of another length, one for one
        {'D', "ΣΊΣΥΦΟΣ ΟΔΟΣ. ΣΟΦΟΣ", "σίσυφος οδος. σοφος"},
        {'M', "ΣΊΣΥΦΟΣ ΟΔΟΣ. ΣΟΦΟΣ", "Σίσυφος Οδος. Σοφος"},
        {'U', "café \x80\xc3(", "CAFÉ \x80\xc3("},       // bytes that are no character pass
        {'M', "élan l’été 3ème", "Élan L’été 3Ème"},
    };
    for (auto& c : cases) EXPECT_EQ(Convert({c.In}, c.Mode), c.Out) << c.Mode << " " << c.In;
}

TEST(Utf8FullCase, TurkishAndAzeriDotTheirIs) {
    struct {
        char Mode;
        std::vector<std::string> Chunks;
        const char* Out;
    } cases[] = {
        {'U', {"istanbul ıiIİ"}, "İSTANBUL IİIİ"},
        {'D', {"DİYARBAKIR ıiIİ"}, "diyarbakır ıiıi"},
        {'M', {"istanbul ırmak IĞDIR İZMİR"}, "İstanbul Irmak Iğdır İzmir"},
        {'D', {"I\xcc\x87" "STANBUL"}, "istanbul"},        // I and a dot above it: i
        {'D', {"I", "\xcc", "\x87" "S"}, "is"},               // across chunks
        {'D', {"I", "\xcc\x81"}, "ı\xcc\x81"},                // another mark
        {'U', {"I\xcc\x87"}, "I\xcc\x87"},
        {'D', {"KI"}, "kı"},                                  // at the input's end
    };
    for (auto& c : cases) EXPECT_EQ(Convert(c.Chunks, c.Mode, true), c.Out) << c.Mode << " " << c.Chunks[0];
    // Without the rules, i and I are the rest of the world's.
    EXPECT_EQ(Convert({"istanbul IĞDIR"}, 'U'), "ISTANBUL IĞDIR");
    EXPECT_EQ(Convert({"IĞDIR İ"}, 'D'), "iğdir i̇");
}

// Text of every kind, cut anywhere and into single bytes: as one chunk.
TEST(Utf8FullCase, ChunkEndsChangeNothing) {
    const std::vector<std::string> pieces = {"a", "I", "i", " ", "'", ".", "ß", "ﬁ", "ΐ", "Σ", "σ", "İ", "ı",
                                             "\xcc\x87", "\xcc\x81", "’", "ŉ", "ᾀ", "𐐨", "\x80", "\xc3", "\xe2\x82"};
    std::mt19937 random(33);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (size_t k = random() % 60; k > 0; --k) text += pieces[random() % pieces.size()];
        for (bool turkic : {false, true}) {
            for (char mode : {'U', 'D', 'M'}) {
                std::string whole = Convert({text}, mode, turkic);
                size_t cut = text.empty() ? 0 : random() % text.size();
                EXPECT_EQ(Convert({text.substr(0, cut), text.substr(cut)}, mode, turkic), whole) << mode << " " << text;
                std::vector<std::string> bytes;
                for (char c : text) bytes.emplace_back(1, c);
                if (round % 10 == 0) {
                    EXPECT_EQ(Convert(bytes, mode, turkic), whole) << mode << " one byte a chunk";
                }
            }
        }
    }
}

// The pieces as the pass takes them, through the chunk buffer: the
// length-keeping way with the full cases put in, over into a buffer of its
// own, or in the chunk's own buffer, the text moved only from the first
// full case of another length on (a chunk with more such letters than one
// look notes then goes over, counted in overOnes).
std::string ConvertThrough(const std::vector<std::string>& pieces, char mode, bool inPlace, bool turkic,
                           int* overOnes) {
    static ConvBuffer b;
    static uint8_t read[Utf8HeldMax + ChunkSize];
    static uint8_t out[Utf8FullRoom(ChunkSize)];
    Utf8Carry carry{};
    uint8_t wordStart = 1;
    std::string text;
    for (size_t i = 0; i < pieces.size(); ++i) {
        uint8_t* place = mode == 'M' ? MixedView(b) : UpDownView(b);
        std::memcpy(place, pieces[i].data(), pieces[i].size());
        b.Length = static_cast<uint16_t>(pieces[i].size());
        bool ends = i + 1 == pieces.size();
        Utf8FullInPlace done{};
        if (inPlace && Utf8FullCaseInPlace(b, mode, turkic, wordStart, carry, ends, out, done)) {
            EXPECT_LE(done.HeadKept, done.Ready.HeadCount);
            EXPECT_LE(done.Kept, done.Ready.Body);
            text.append(reinterpret_cast<char*>(done.Ready.Head), static_cast<size_t>(done.HeadKept));
            text.append(reinterpret_cast<char*>(place), static_cast<size_t>(done.Kept));
            text.append(reinterpret_cast<char*>(out), static_cast<size_t>(done.Count));
            continue;
        }
        if (inPlace && overOnes != nullptr) ++*overOnes;
        int before = carry.Count;
        Utf8FullReady ready = Utf8FullCaseOver(b, mode, turkic, wordStart, carry, ends, read, out);
        EXPECT_LE(ready.Taken, before + static_cast<int>(pieces[i].size()));
        text.append(reinterpret_cast<char*>(out), static_cast<size_t>(ready.Count));
    }
    EXPECT_EQ(carry.Count, 0) << "nothing held back at the end";
    return text;
}

std::string ConvertOver(const std::vector<std::string>& pieces, char mode, bool turkic = false) {
    return ConvertThrough(pieces, mode, false, turkic, nullptr);
}

std::string ConvertInPlace(const std::vector<std::string>& pieces, char mode, bool turkic = false,
                           int* overOnes = nullptr) {
    return ConvertThrough(pieces, mode, true, turkic, overOnes);
}

// The length-keeping way with the full cases put in gives what the full
// walk gives, over chunks cut anywhere (a sigma waiting, a cut character,
// a letter with a full case of its own cut in two).
TEST(Utf8FullCase, TheLengthKeepingWayWithTheFullCasesPutIn) {
    const std::vector<std::string> plain = {"a", "Z", " ", "'", ".", "é", "É", "σ", "Σ", "Σ", "ж", "ǅ", "\xcc\x81",
                                            "’", "ᾀ", "𐐨", "\x80", "\xc3", "\xe2\x82", "\n"};
    const std::vector<std::string> full = {"ß", "ﬁ", "ΐ", "İ", "ŉ", "ı", "K", "ᾳ", "I", "i"};
    std::mt19937 random(34);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        for (size_t k = random() % 80; k > 0; --k)
            text += round % 2 == 0 || random() % 10 != 0 ? plain[random() % plain.size()] : full[random() % full.size()];
        std::vector<std::string> pieces;
        for (size_t at = 0; at < text.size();) {
            size_t n = 1 + random() % 12;
            pieces.push_back(text.substr(at, n));
            at += n;
        }
        if (pieces.empty()) pieces.emplace_back();
        for (char mode : {'U', 'D', 'M'}) {
            std::string whole = Convert({text}, mode);
            EXPECT_EQ(ConvertOver(pieces, mode), whole) << mode << " " << text;
            EXPECT_EQ(ConvertOver({text}, mode), whole) << mode << " " << text;
            EXPECT_EQ(ConvertOver(pieces, mode, true), Convert({text}, mode, true)) << mode << " " << text;
            EXPECT_EQ(ConvertInPlace(pieces, mode), whole) << mode << " " << text;
            EXPECT_EQ(ConvertInPlace({text}, mode), whole) << mode << " " << text;
            EXPECT_EQ(ConvertInPlace(pieces, mode, true), Convert({text}, mode, true)) << mode << " " << text;
        }
    }
    // Letters past what one look notes, whole chunks of them, and one of
    // another length at a chunk's very end.
    for (char mode : {'U', 'D', 'M'}) {
        // Downcase looks only for those whose full lower case is their own.
        std::string many;
        for (int k = 0; k < 1500; ++k) many += mode == 'D' ? (k % 7 == 0 ? "İ" : "\xe2\x84\xaa") : k % 7 == 0 ? "ΐ" : "ß";  // the Kelvin sign
        int overOnes = 0;
        EXPECT_EQ(ConvertInPlace({many, "ßa", "xΐ", "İ"}, mode, false, &overOnes), Convert({many + "ßaxΐİ"}, mode)) << mode;
        EXPECT_EQ(overOnes, 1) << mode;
    }
    // The Turkic rules in Upcase: each i one more letter, past what one
    // look notes too.
    std::string is;
    for (int k = 0; k < 6000; ++k) is += k % 5 == 0 ? "ßi" : k % 3 == 0 ? "ı" : "ix";
    int overOnes = 0;
    EXPECT_EQ(ConvertInPlace({is, "iİ ıI", "i"}, 'U', true, &overOnes), Convert({is + "iİ ıIi"}, 'U', true));
    EXPECT_EQ(overOnes, 1);
}

// Every code point, in chunks, the same in the chunk's own buffer as by
// the walk: the letters the look notes and the way each goes.
TEST(Utf8FullCase, EveryCodePointInPlaceAsByTheWalk) {
    std::vector<std::string> pieces(1);
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        uint8_t bytes[4] = {};
        int length = EncodeInto(bytes, c);
        if (pieces.back().size() + static_cast<size_t>(length) > 30000) pieces.emplace_back();
        pieces.back().append(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
    }
    for (char mode : {'U', 'D', 'M'}) EXPECT_EQ(ConvertInPlace(pieces, mode), Convert(pieces, mode)) << mode;
}

// Every way of finding the letters whose full case is their own finds
// them all, and nothing else, wherever they stand against its blocks: each
// such character of the tables, beside bytes that share its first or
// second byte, cut characters and bytes of none, looked for from anywhere
// and a few at a time, and as the text is copied.
TEST(Utf8FullCase, EveryWayFindsTheSameLetters) {
    std::vector<std::string> pieces = {"a", " ", "\xc3\x9e", "\xc3\xa9", "\xc5\xbe", "\xc4\xb2", "\xce\x91",
                                       "\xcf\x80", "\xd0\x96", "\xe1\xbd\x80", "\xe2\x80\x9c", "\xef\xbc\x8c",
                                       "\xe2\x84", "\xc3", "\x9f", "\x80", "\xf0\x90\x90\xa8", "\xc9\x9b"};
    for (const Utf8FullCase& f : Utf8FullCases) {
        uint8_t bytes[4] = {};
        pieces.emplace_back(reinterpret_cast<char*>(bytes), static_cast<size_t>(EncodeInto(bytes, f.Code)));
    }
    std::mt19937 random(35);
    for (int round = 0; round < 200; ++round) {
        std::string text;
        for (size_t k = random() % 400; k > 0; --k) text += pieces[random() % pieces.size()];
        const auto* p = reinterpret_cast<const uint8_t*>(text.data());
        int n = static_cast<int>(text.size());
        int from = n > 0 ? static_cast<int>(random() % 70) % n : 0;
        std::vector<int> expected;
        for (int k = from; k < n; ++k) {
            char32_t c = 0;
            if (CharacterAt(p, k, n, c) > 0 && (Utf8CaseOf(c).Traits & Utf8Full) != 0) expected.push_back(k);
        }
        // The look made as the text is copied, from its start.
        std::vector<int> fromStart;
        for (int k = 0; k < n; ++k) {
            char32_t c = 0;
            if (CharacterAt(p, k, n, c) > 0 && (Utf8CaseOf(c).Traits & Utf8Full) != 0) fromStart.push_back(k);
        }
        for (int most : {1, 256}) {
            std::vector<uint8_t> copy(text.size() + 1);
            int at[256] = {};
            int count = CopyFullCasesIn(copy.data(), p, n, at, most);
            EXPECT_EQ(std::string(copy.begin(), copy.end() - 1), text);
            size_t expectedCount = std::min(fromStart.size(), static_cast<size_t>(most));
            EXPECT_EQ(std::vector<int>(at, at + count), std::vector<int>(fromStart.begin(), fromStart.begin() + expectedCount));
        }
        for (TransformPath path : AllTransformPaths) {
            int probe = 0;
            if (FullCasesInOn(path, p, 0, 0, &probe, 1) < 0) continue;
            for (int most : {1, 3, 256}) {
                std::vector<int> found;
                int at[256] = {};
                for (int start = from, count = most; count == most; start = at[most - 1] + 1) {
                    count = FullCasesInOn(path, p, start, n, at, most);
                    found.insert(found.end(), at, at + count);
                }
                EXPECT_EQ(found, expected) << TransformPathName(path) << " " << most << " from " << from;
            }
        }
        // Downcase's look: every one whose full lower case the
        // length-keeping way does not give, and only such letters.
        std::vector<int> lower;
        int at[256] = {};
        for (int start = from, count = 256; count == 256; start = at[255] + 1) {
            count = FullLowerCasesIn(p, start, n, at, 256);
            lower.insert(lower.end(), at, at + count);
        }
        EXPECT_TRUE(std::includes(expected.begin(), expected.end(), lower.begin(), lower.end()));
        for (int k : expected) {
            char32_t c = 0;
            CharacterAt(p, k, n, c);
            if (!FullCaseKept(Utf8FullCaseOf(c), 1)) {
                EXPECT_TRUE(std::binary_search(lower.begin(), lower.end(), k)) << "at " << k;
            }
        }
    }
}

}  // namespace
