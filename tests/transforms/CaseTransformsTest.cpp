/*
 * Checks the chunk transforms against expected text written out in the tests. Helpers load a
 * string into a static record, run one transform in place and copy the converted bytes out as a
 * new string. For Mixedcase the start state goes in with the record and the end state comes back,
 * so a test can feed one call's state to the next. The helpers check no length, so their input
 * must fit in one chunk.
 */
#include "transforms/CaseTransforms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Mixed(const std::string& in, uint8_t start = 1, uint8_t* end = nullptr) {
    static ConvBuffer b;
    b.Length = static_cast<uint16_t>(in.size());
    b.StartFlag = start;
    std::memcpy(b.Data, in.data(), in.size());
    uint8_t s = MixedcaseChunk(b);
    if (end) *end = s;
    return std::string(reinterpret_cast<char*>(b.Data), in.size());
}

// Text goes in and out through UpDownView, not Data: that view begins one byte earlier, on
// StartFlag, so no start state can be set here.
std::string UpDown(const std::string& in, bool up) {
    static ConvBuffer b;
    b.Length = static_cast<uint16_t>(in.size());
    std::memcpy(UpDownView(b), in.data(), in.size());
    up ? UpcaseChunk(b) : DowncaseChunk(b);
    return std::string(reinterpret_cast<char*>(UpDownView(b)), in.size());
}

TEST(CaseTransforms, MixedcaseWords) {
    // A digit ends a word, so "3RD" gives "3Rd"; an apostrophe counts as a word character, so the
    // T of "'TIS" is lowered. The literal is split after \xe9 because b and a would extend the hex
    // escape.
    struct { const char* in; const char* out; } cases[] = {
        {"don't stop", "Don't Stop"},       {"HELLO, WORLD", "Hello, World"},
        {"o'NEIL", "O'neil"},               {"mcDONALD", "Mcdonald"},
        {"x-ray e.g.", "X-Ray E.G."},       {"3RD floor", "3Rd Floor"},
        {"'TIS", "'tis"},                   {"snake_case", "Snake_Case"},
        {"hello\r\nhello\r\n", "Hello\r\nHello\r\n"},
        {"caf\xe9" "bar", "Caf\xe9" "Bar"},
    };
    for (auto& c : cases) EXPECT_EQ(Mixed(c.in), c.out) << c.in;
}

TEST(CaseTransforms, MixedcaseStateAcrossChunks) {
    // Neither 0 nor 1, so a state that was never written back would show.
    uint8_t s = 9;
    EXPECT_EQ(Mixed("HEL", 1, &s), "Hel");
    EXPECT_EQ(s, 0);
    EXPECT_EQ(Mixed("LO world", s, &s), "lo World");
    EXPECT_EQ(s, 0);
    Mixed("end ", 0, &s);
    EXPECT_EQ(s, 1);
    Mixed("", 7, &s);
    EXPECT_EQ(s, 7) << "an empty chunk gives StartFlag back";
}

TEST(CaseTransforms, UpcaseAndDowncaseTouchOnlyAsciiLetters) {
    EXPECT_EQ(UpDown("Hello, World 123", true), "HELLO, WORLD 123");
    EXPECT_EQ(UpDown("Hello, World 123", false), "hello, world 123");
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
    std::string up = UpDown(all, true), down = UpDown(all, false);
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(static_cast<uint8_t>(up[c]), (c >= 'a' && c <= 'z') ? c - 32 : c);
        EXPECT_EQ(static_cast<uint8_t>(down[c]), (c >= 'A' && c <= 'Z') ? c + 32 : c);
    }
}

TEST(CaseTransforms, FullChunkStaysInsideTheRecord) {
    static ConvBuffer guard[3];
    // Lower-case filler turns to 'Q' if Upcase strays outside its chunk.
    std::memset(guard, 'q', sizeof guard);
    ConvBuffer& b = guard[1];
    b.Length = ChunkSize;
    UpcaseChunk(b);
    const uint8_t* p = UpDownView(b);
    for (int i = 0; i < ChunkSize; ++i) ASSERT_EQ(p[i], 'Q');
    const uint8_t* before = reinterpret_cast<const uint8_t*>(&guard[0]);
    for (size_t i = 0; i < sizeof(ConvBuffer); ++i) ASSERT_EQ(before[i], 'q');
    EXPECT_EQ(b.Length, ChunkSize);
    // Set only after Upcase, whose view covers this byte.
    b.StartFlag = 1;
    std::memset(b.Data, 'a', ChunkSize);
    MixedcaseChunk(b);
    EXPECT_EQ(b.Data[0], 'A');
    EXPECT_EQ(b.Data[ChunkSize - 1], 'a');
    const uint8_t* after = reinterpret_cast<const uint8_t*>(&guard[2]);
    for (size_t i = 0; i < sizeof(ConvBuffer); ++i) ASSERT_EQ(after[i], 'q');
}

}  // namespace
