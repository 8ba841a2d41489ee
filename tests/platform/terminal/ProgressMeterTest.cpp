// The progress meter's line: what it says for a pass's figures and how it
// fits its width.
#include "platform/terminal/ProgressMeter.h"
#include "platform/terminal/TextGlyphs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The 64-bit type carries through the products below, so 10 * GiB does not overflow an int.
constexpr int64_t KiB = 1024;
constexpr int64_t MiB = 1024 * KiB;
constexpr int64_t GiB = 1024 * MiB;

// The buffer allows four bytes, the longest UTF-8 character, for each of 80 cells. The text is
// built from the returned length, so no terminating zero is needed.
std::string Line(std::string_view name, int64_t done, int64_t total, int64_t elapsedMs, int width) {
    char out[80 * 4];
    return std::string(out, static_cast<size_t>(FormatMeterLine(name, done, total, elapsedMs, width, out)));
}

// Cells, as the terminal gives them to the characters.
int Cells(const std::string& text) { return static_cast<int>(TextWidth(text)); }

struct LineCase {
    const char* What;
    std::string Name;
    // Total is the size at open: 0 means not known, and Done may pass it when the file grows.
    int64_t Done, Total, ElapsedMs;
    // In terminal cells, not bytes; the line must fill it exactly.
    int Width;
    std::string Expected;
};

// 1.5 MiB of 4 MiB in a second: the figures take 53 cells, each in a
// field of its own width.
const std::string Figures = "  37%    1.5 MiB /   4.0 MiB    1.5 MiB/s   0:02 left";

// At width 67 the figures leave 14 cells, so big.txt gets 7 blanks and the long name keeps its
// last 13 characters behind the one-cell ellipsis. At 61 there are 8: the ellipsis, one wide
// character and .txt take 7, and another wide character would need 2, so one stays blank. The
// percentage is cut, 37.5 to 37, and held at 99 even when Done reaches Total. The 2.5 MiB left at
// 1.5 MiB/s take 1.67 s, shown as 0:02.
const LineCase LineCases[] = {
    {"a name that fits, the figures at the right", "big.txt", 3 * MiB / 2, 4 * MiB, 1000, 67,
     "big.txt       " + Figures},
    {"a long name clipped from the front", "a-very-long-file-name-for-the-meter.txt", 3 * MiB / 2, 4 * MiB, 1000, 67,
     "\u2026the-meter.txt" + Figures},
    {"control bytes and invalid UTF-8 as glyphs", "a\x1b[2Jb\xff.txt", 3 * MiB / 2, 4 * MiB, 1000, 67,
     "a\u241b[2Jb\ufffd.txt   " + Figures},
    {"a multi-byte name clipped by characters", "\u00e9\u00e9\u00e9\u00e9\u00e9.txt", 3 * MiB / 2, 4 * MiB, 1000, 59,
     "\u2026\u00e9.txt" + Figures},
    {"a wide name clipped whole: a cell left blank", "\u65e5\u672c\u8a9e.txt", 3 * MiB / 2, 4 * MiB, 1000, 61,
     "\u2026\u8a9e.txt " + Figures},
    {"a mark takes no cell", "cafe\u0301", 3 * MiB / 2, 4 * MiB, 1000, 59, "cafe\u0301  " + Figures},
    {"a file grown past its size at open", "g", 5 * MiB, 4 * MiB, 1000, 58,
     "g" + std::string(4, ' ') + "  99%    5.0 MiB /   4.0 MiB    5.0 MiB/s" + std::string(12, ' ')},
    {"all of the size at open read, the end not yet seen", "g", 4 * MiB, 4 * MiB, 2000, 58,
     "g" + std::string(4, ' ') + "  99%    4.0 MiB /   4.0 MiB    2.0 MiB/s" + std::string(12, ' ')},
    {"a size not known at open", "pipe", 2 * MiB, 0, 1000, 34, "pipe" + std::string(6, ' ') + "    2.0 MiB    2.0 MiB/s"},
    {"hours left", "h", MiB, 10 * GiB, 1000, 66,
     "h" + std::string(10, ' ') + "   0%    1.0 MiB /  10.0 GiB    1.0 MiB/s  2:50:39 left"},
    {"no time passed: no rate, no time left", "z", 100, 1000, 0, 55,
     "z" + std::string(1, ' ') + "  10%      100 B /    1000 B        0 B/s" + std::string(12, ' ')},
    {"too narrow for the name: the figures cut", "big.txt", 3 * MiB / 2, 4 * MiB, 1000, 10, "37%    1.5"},
    {"the name's one cell: the clip mark", "big.txt", 3 * MiB / 2, 4 * MiB, 1000, 54, "\u2026" + Figures},
};

TEST(ProgressMeterLine, SaysHowFarAndFitsItsWidth) {
    for (const LineCase& c : LineCases) {
        std::string line = Line(c.Name, c.Done, c.Total, c.ElapsedMs, c.Width);
        EXPECT_EQ(line, c.Expected) << c.What;
        // Checked apart from the text, so that an expected string of the wrong width in the table
        // is caught as well.
        EXPECT_EQ(Cells(line), c.Width) << c.What;
        // The loop variable is unsigned so that UTF-8 bytes from 0x80 up pass; as signed chars
        // they would be negative and fail.
        for (unsigned char ch : line) EXPECT_GE(ch, 0x20) << c.What << ": no control byte";
    }
}

// Tenths are cut, not rounded: 1535 bytes are 1.499 KiB and give 1.4. One byte short of a MiB
// therefore stays at 1023.9 KiB and never reads 1024.0 KiB.
TEST(ProgressMeterLine, BinarySizesCutTheirTenths) {
    struct Case {
        // Signed, so the table can hold both ends: a negative count shows as 0 B, and the largest
        // value, just under 8 EiB, as 7.9 EiB.
        int64_t Bytes;
        const char* Expected;
    };
    const Case cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1535, "1.4 KiB"},
        {MiB - 1, "1023.9 KiB"},
        {MiB, "1.0 MiB"},
        {10 * GiB + 512 * MiB, "10.5 GiB"},
        {5 * 1024 * GiB, "5.0 TiB"},
        {INT64_MAX, "7.9 EiB"},
        {-5, "0 B"},
    };
    for (const Case& c : cases) {
        // The longest result in the table, 1023.9 KiB, takes 10 characters; the returned length
        // marks the end of the text.
        char out[24];
        EXPECT_EQ(std::string(out, static_cast<size_t>(FormatBinarySize(c.Bytes, out))), c.Expected) << c.Bytes;
    }
}

}  // namespace
