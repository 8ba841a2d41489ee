// The UTF-8 transforms over the chunk buffer: letters whose case keeps its
// length change, every other character and every byte that is not UTF-8
// stays, and a character cut by a chunk's end comes out as one.
#include "Utf8Text.h"
#include "transforms/CaseTransforms.h"
#include "transforms/Utf8CaseTables.h"
#include "transforms/Utf8Transforms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Converted {
    std::string Text;
    uint8_t WordStart;
};

// The pieces through one chunk each, in order, the input ending after the
// last; what each chunk gives to write, joined.
Converted Convert(const std::vector<std::string>& pieces, char mode, uint8_t start = 1) {
    static ConvBuffer b;
    Utf8Carry carry{};
    Converted out{"", start};
    for (size_t i = 0; i < pieces.size(); ++i) {
        uint8_t* place = mode == 'M' ? MixedView(b) : UpDownView(b);
        std::memcpy(place, pieces[i].data(), pieces[i].size());
        b.Length = static_cast<uint16_t>(pieces[i].size());
        Utf8Ready ready = Utf8CaseChunk(b, mode, out.WordStart, carry, i + 1 == pieces.size());
        out.Text.append(reinterpret_cast<char*>(ready.Head), static_cast<size_t>(ready.HeadCount));
        out.Text.append(reinterpret_cast<char*>(place), static_cast<size_t>(ready.Body));
    }
    EXPECT_EQ(carry.Count, 0) << "nothing held back at the end";
    return out;
}

std::string Whole(const std::string& text, char mode) { return Convert({text}, mode).Text; }

TEST(Utf8Transforms, LettersChangeWhereTheirCaseKeepsItsLength) {
    struct {
        char Mode;
        const char* In;
        const char* Out;
    } cases[] = {
        {'U', "café naïve façade", "CAFÉ NAÏVE FAÇADE"},
        {'U', "σίσυφος привет ǆ ǅ µ ᾀ", "ΣΊΣΥΦΟΣ ПРИВЕТ Ǆ Ǆ Μ ᾈ"},
        {'D', "ΣΊΣΥΦΟΣ ПРИВЕТ Ǆ ǅ ÀÉÎ", "σίσυφος привет ǆ ǆ àéî"},
        // Their case is longer or shorter in UTF-8, or longer than one
        // character: they stay.
        {'U', "ß ŉ ΐ ǰ ı ſ", "ß ŉ ΐ ǰ ı ſ"},
        {'D', "İ \xe2\x84\xaa \xe2\x84\xab \xe1\xba\x9e", "İ \xe2\x84\xaa \xe2\x84\xab \xe1\xba\x9e"},
        {'U', "ɐ ɫ ⱥ", "ɐ ɫ ⱥ"},
        // Not letters, but cased: the circled letters and Roman numerals.
        {'U', "ⓐ ⅰ", "Ⓐ Ⅰ"},
        {'M', "élan l’été don’t o'NEIL oʼneil", "Élan L’été Don’t O'neil Oʼneil"},
        {'M', "ÉCOLE e\xcc\x81" "COLE \xcc\x81" "a 3rd 3ème", "École E\xcc\x81" "cole \xcc\x81" "A 3Rd 3Ème"},
        {'M', "ǆemal ǅEMAL ǄEMAL ǇUBLJANA", "ǅemal ǅemal ǅemal ǈubljana"},
        {'M', "ΣΊΣΥΦΟΣ дОБРЫЙ x-ray ÿÿ", "Σίσυφος Добрый X-Ray Ÿÿ"},
        {'M', "aÉb ÉaB 日本x ß ßa", "Aéb Éab 日本x ß ßa"},
        {'M', "ǈ ǉ", "ǈ ǈ"},
    };
    for (auto& c : cases) EXPECT_EQ(Whole(c.In, c.Mode), c.Out) << c.Mode << " " << c.In;
}

TEST(Utf8Transforms, BytesThatAreNotUtf8PassAsNoLetter) {
    struct {
        char Mode;
        std::string In;
        std::string Out;
    } cases[] = {
        {'M', "\x80" "abc", "\x80" "Abc"},                  // a lone continuation byte first
        {'M', "\xbf\xbf" "é", "\xbf\xbf" "É"},
        {'M', "é\x80" "é", "É\x80" "É"},                    // in the middle
        {'M', "a\xc3(b", "A\xc3(B"},                       // cut off by another byte
        {'M', "a\xc0\xaf" "b", "A\xc0\xaf" "B"},           // overlong
        {'M', "a\xe0\x80\xaf" "b", "A\xe0\x80\xaf" "B"},
        {'M', "a\xf0\x80\x80\xaf" "b", "A\xf0\x80\x80\xaf" "B"},
        {'M', "a\xed\xa0\x80" "b", "A\xed\xa0\x80" "B"},   // a surrogate
        {'M', "a\xf4\x90\x80\x80" "b", "A\xf4\x90\x80\x80" "B"},  // above U+10FFFF
        {'M', "a\xf8\x88\x80\x80\x80" "b", "A\xf8\x88\x80\x80\x80" "B"},
        {'U', "é\xff" "é", "É\xff" "É"},
        {'U', "aé\xe2\x82", "AÉ\xe2\x82"},                 // cut off by the end
        {'D', "É\xf0\x9f\x98", "é\xf0\x9f\x98"},
        {'M', "ab\xc3", "Ab\xc3"},
    };
    for (auto& c : cases) EXPECT_EQ(Whole(c.In, c.Mode), c.Out) << c.Mode << " " << c.In;
}

// A capital sigma lowers to ς at a word's end: a cased letter before it
// and none after it, case-ignorable characters (marks, apostrophes, the
// full stop) between them looked through.
TEST(Utf8Transforms, ACapitalSigmaTakesItsFinalFormAtAWordsEnd) {
    struct {
        char Mode;
        std::vector<std::string> Chunks;
        const char* Out;
    } cases[] = {
        {'D', {"ΣΊΣΥΦΟΣ ΟΔΟΣ. ΣΟΦΟΣ"}, "σίσυφος οδος. σοφος"},
        {'M', {"ΣΊΣΥΦΟΣ ΟΔΟΣ. ΣΟΦΟΣ"}, "Σίσυφος Οδος. Σοφος"},
        {'D', {"ΟΔΟΣ, ΟΔΟΣ! (ΟΔΟΣ)"}, "οδος, οδος! (οδος)"},
        {'D', {"ΑΣ\xcc\x81 ΑΣ\xcc\x81Β"}, "ας\xcc\x81 ασ\xcc\x81β"},  // a mark, then no letter or one
        {'D', {"ΑΣ’ ΑΣ’Β Α.Σ Α:Σ:"}, "ας’ ασ’β α.ς α:ς:"},
        {'M', {"Α.Σ ΑΣ’ ΑΣ’Β"}, "Α.Σ Ας’ Ασ’β"},  // a word's first letter stays capital
        {'D', {"Σ", " Σ ", "ΣΑ", "1Σ", "Α1Σ"}, "σ σ σα1σα1σ"},  // no cased letter before it
        {'D', {"ΑΣ"}, "ας"},                                // at the input's end
        {'D', {"ΑΣ\x80 ΑΣ\xc3"}, "ας\x80 ας\xc3"},        // bytes that are no character
        {'D', {"οδοσ ΟΔΟΣ"}, "οδοσ οδος"},                  // a small sigma stays as it is
        {'U', {"οδος ΟΔΟΣ"}, "ΟΔΟΣ ΟΔΟΣ"},
        {'D', {"ΟΔΟΣ", " Α"}, "οδος α"},                      // at a chunk's end
        {'D', {"ΟΔΟΣ", "Α"}, "οδοσα"},
        {'D', {"ΟΔΟΣ", "", "\xcc", "\x81", "’", "Α"}, "οδοσ\xcc\x81’α"},
        {'D', {"ΟΔΟΣ\xcc", "\x81 "}, "οδος\xcc\x81 "},
        {'M', {"ΟΔΟΣ", "ΟΔΟΣ"}, "Οδοσοδος"},
        {'D', {"ΟΔ", "ΟΣ"}, "οδος"},
        {'D', {"ΑΣ\xc3\xc3", "\xa9"}, "ας\xc3é"},  // a byte that starts none, then a cut character
    };
    for (auto& c : cases) EXPECT_EQ(Convert(c.Chunks, c.Mode).Text, c.Out) << c.Mode << " " << c.Chunks[0];
    // What waits for the next chunk has a limit: with more marks after the
    // sigma than the carry holds, the chunk's end ends the word.
    std::string marks;
    for (int k = 0; k < 20; ++k) marks += "\xcc\x81";
    EXPECT_EQ(Convert({"ΑΣ" + marks, "Β"}, 'D').Text, "ας" + marks + "β");
    EXPECT_EQ(Convert({"ΑΣ" + marks + "Β"}, 'D').Text, "ασ" + marks + "β");
}

// Every place a chunk can end, one-byte chunks too, gives the bytes of the
// whole text in one chunk, word state and all.
TEST(Utf8Transforms, ACharacterCutByAChunkEndIsOneCharacter) {
    const std::string text = "hé ÉLAN l’ÉTÉ 𐐨𐐨 𐐀X ǆ\xcc\x81x a\x80" "b \xf0\x9f\x98" "c \xe2\x82" "\xe2\x82\xac" "é\xc3"
                             " ΟΔΟΣ’\xcc\x81. ΑΣ’\xcc\x81Β ΑΣ";
    for (char mode : {'U', 'D', 'M'}) {
        const std::string whole = Whole(text, mode);
        for (size_t cut = 0; cut <= text.size(); ++cut)
            EXPECT_EQ(Convert({text.substr(0, cut), text.substr(cut)}, mode).Text, whole) << mode << " cut at " << cut;
        std::vector<std::string> bytes;
        for (char c : text) bytes.emplace_back(1, c);
        EXPECT_EQ(Convert(bytes, mode).Text, whole) << mode << " one byte a chunk";
        std::vector<std::string> withEmpty = {"h\xc3", "", "\xa9 x"};
        EXPECT_EQ(Convert(withEmpty, mode).Text, Whole("h\xc3\xa9 x", mode)) << mode;
    }
    // The word state after a cut character runs on into the next chunk.
    Converted word = Convert({"x\xc3", "\x89LAN"}, 'M');
    EXPECT_EQ(word.Text, "Xélan");
    EXPECT_EQ(word.WordStart, 0);
}

// Character by character, as the rules read: each valid character through
// Utf8MapCase, each byte that starts none left as it is and no letter; a
// capital sigma that lowers takes the final form where the characters
// around it, case-ignorable ones skipped, are cased before and not after.
std::string Reference(const std::string& text, char mode) {
    struct Character {
        size_t At, Length;
        char32_t Code;  // 0: a byte that starts none
    };
    std::vector<Character> read;
    auto b = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    for (size_t i = 0; i < text.size();) {
        uint8_t lead = b(i);
        size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
        bool valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            valid = (b(i + k) & 0xC0) == 0x80;
            c = c << 6 | (b(i + k) & 0x3Fu);
        }
        char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (valid && length > 1 && (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
        read.push_back(valid ? Character{i, length, c} : Character{i, 1, 0});
        i += valid ? length : 1;
    }
    auto ignorable = [&](size_t k) { return read[k].Code != 0 && (Utf8CaseOf(read[k].Code).Traits & Utf8CaseIgnorable); };
    auto cased = [&](size_t k) { return read[k].Code != 0 && (Utf8CaseOf(read[k].Code).Traits & Utf8Cased); };
    std::string out = text;
    bool inWord = false;
    for (size_t k = 0; k < read.size(); ++k) {
        if (read[k].Code == 0) {
            inWord = false;
            continue;
        }
        char32_t to = Utf8MapCase(read[k].Code, mode, inWord);
        if (read[k].Code == U'Σ' && to == U'σ') {
            size_t before = k, after = k + 1;
            while (before > 0 && ignorable(before - 1)) --before;
            while (after < read.size() && ignorable(after)) ++after;
            if (before > 0 && cased(before - 1) && !(after < read.size() && cased(after))) to = U'ς';
        }
        out.replace(read[k].At, read[k].Length, Utf8(to));
    }
    return out;
}

// Random text of every kind of character and of bytes that are not UTF-8,
// dense and sparse, cut anywhere: as character by character.
TEST(Utf8Transforms, RandomTextAsCharacterByCharacter) {
    const std::vector<std::string> pieces = {"a", "Z", " ", "'", "3", "é", "É", "ß", "σ", "Ω", "ж", "Я", "ǅ", "ǆ",
                                             "\xcc\x81", "’", "–", "ⓐ", "ᾀ", "𐐨", "😀", "Σ", "Σ", ".", "\x80", "\xc3", "\xe2\x82",
                                             "\xf0\x9f", "\xff", "\xed\xa0\x80", "\xc0\xaf", "\n"};
    std::mt19937 random(2024);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        size_t count = random() % 300;
        bool dense = round % 2 == 0;
        for (size_t k = 0; k < count; ++k)
            text += dense || random() % 8 == 0 ? pieces[random() % pieces.size()] : pieces[random() % 5];
        size_t cut = text.empty() ? 0 : random() % text.size();
        for (char mode : {'U', 'D', 'M'}) {
            std::string expected = Reference(text, mode);
            EXPECT_EQ(Whole(text, mode), expected) << mode << " round " << round;
            EXPECT_EQ(Convert({text.substr(0, cut), text.substr(cut)}, mode).Text, expected) << mode << " round " << round << " cut " << cut;
        }
    }
}

// ASCII text comes out exactly as the ASCII transforms give it, word state
// across chunks included.
TEST(Utf8Transforms, AsciiTextAsWithoutTheOption) {
    std::mt19937 random(24);
    const std::string alphabet = "abcXYZ' -3\n\t.";
    for (int round = 0; round < 200; ++round) {
        std::string text;
        size_t size = random() % 200;
        for (size_t i = 0; i < size; ++i) text.push_back(alphabet[random() % alphabet.size()]);
        size_t cut = size == 0 ? 0 : random() % size;
        for (char mode : {'U', 'D', 'M'}) {
            static ConvBuffer b;
            std::string expected;
            uint8_t state = 1;
            for (const std::string& piece : {text.substr(0, cut), text.substr(cut)}) {
                uint8_t* place = mode == 'M' ? MixedView(b) : UpDownView(b);
                std::memcpy(place, piece.data(), piece.size());
                b.Length = static_cast<uint16_t>(piece.size());
                if (mode == 'M') b.StartFlag = state;  // elsewhere it is the chunk's first byte
                if (mode == 'M') state = MixedcaseChunk(b);
                else if (mode == 'U') UpcaseChunk(b);
                else DowncaseChunk(b);
                expected.append(reinterpret_cast<char*>(place), piece.size());
            }
            Converted got = Convert({text.substr(0, cut), text.substr(cut)}, mode);
            EXPECT_EQ(got.Text, expected) << mode << " " << text;
            if (mode == 'M') {
                EXPECT_EQ(got.WordStart, state) << text;
            }
        }
    }
}

}  // namespace
