// Terminal bytes to PC keystrokes: every sequence of the terminals we meet,
// fed whole, split at every point and byte by byte.
#include "platform/terminal/KeyDecoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The decoder's clock in milliseconds, moved by hand so that timeouts are exact and no test has to
// sleep. It stands still unless a test adds to it, so pieces fed in a row arrive at the same
// moment.
int64_t FakeNow = 1000;
int64_t FakeClock() { return FakeNow; }

struct Report {
    int Column, Row, Buttons;
    bool operator==(const Report&) const = default;
};
// Filled by RecordMouse, which is handed over as a plain function and so has no test object to
// write to. Start empties it.
std::vector<Report> Reports;
void RecordMouse(int column, int row, int buttons) { Reports.push_back({column, row, buttons}); }

using Keys = std::vector<Keystroke>;

// Renders keys as hex pairs of character and scan code, so that a failed comparison prints
// something readable: Up gives "E0/48 ". An empty list gives "(none)" rather than a blank message.
std::string Show(const Keys& keys) {
    std::string s;
    for (const Keystroke& k : keys) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%02X/%02X ", k.CharCode, k.ScanCode);
        s += buffer;
    }
    return s.empty() ? "(none)" : s;
}

// Spells out input bytes for failure messages: ESC [ A becomes "ESC [ A ", and a byte outside
// printable ASCII becomes its hex form. The loop variable is unsigned so that bytes from 0x80 up
// do not turn negative and print as eight hex digits.
std::string Printable(const std::string& bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        if (c == 0x1B) s += "ESC ";
        else if (c < 32 || c >= 127) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X ", c);
            s += buffer;
        } else {
            s += static_cast<char>(c);
            s += ' ';
        }
    }
    return s;
}

// One decoder serves all tests, so each case has to call Start first, or queued keys, a half-read
// sequence or a held mouse button could leak in from the case before.
KeyDecoder Decoder;

// Puts clock, reports and decoder back to a known state. The clock is set before DecoderStart, so
// the decoder does not meet a time left over from an earlier test.
void Start() {
    FakeNow = 1000;
    Reports.clear();
    DecoderStart(Decoder, FakeClock, RecordMouse);
}

// Passes the length along with the data, so a NUL byte, which is how Ctrl+@ arrives, is fed like
// any other.
void Feed(const std::string& bytes) {
    DecoderFeed(Decoder, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
}

// Empties the queue in order, until DecoderTake returns false.
Keys TakeAll() {
    Keys keys;
    Keystroke k;
    while (DecoderTake(Decoder, k)) keys.push_back(k);
    return keys;
}

// The ways of cutting bytes into reads: whole, in two at every point, and
// one byte at a time.
std::vector<std::vector<std::string>> Splits(const std::string& bytes) {
    // Three bytes give four ways: whole, two cuts in two, and single bytes.
    std::vector<std::vector<std::string>> splits = {{bytes}};
    for (size_t i = 1; i < bytes.size(); ++i) splits.push_back({bytes.substr(0, i), bytes.substr(i)});
    std::vector<std::string> single;
    for (char c : bytes) single.push_back(std::string(1, c));
    // With two bytes the cut in two is already byte by byte, and with one byte so is the whole, so
    // the single split would only repeat them.
    if (bytes.size() > 2) splits.push_back(single);
    return splits;
}

// One line of the key table: the bytes a terminal sends and the keystrokes they must become, in
// order. An empty Expected means the bytes are swallowed.
struct KeyRow {
    const char* Name;
    std::string Bytes;
    Keys Expected;
};
// A row shows by its name in test listings.
void PrintTo(const KeyRow& row, std::ostream* out) { *out << row.Name; }

// Cursor and editing keys carry 0xE0 as their character and are told apart by the scan code,
// written in decimal here: 72 is the 0x48 that failure messages show.
constexpr Keystroke Up{0xE0, 72}, Down{0xE0, 80}, Left{0xE0, 75}, Right{0xE0, 77};
constexpr Keystroke Home{0xE0, 71}, End{0xE0, 79}, PgUp{0xE0, 73}, PgDn{0xE0, 81};
constexpr Keystroke Ins{0xE0, 82}, Del{0xE0, 83};
constexpr Keystroke Esc{27, 1}, Enter{13, 0x1C};
// F1 to F10 have codes in a row, while F11 and F12 sit in a later block, hence the two offsets:
// F(1) is 59 (0x3B), F(10) is 68 and F(11) is 133 (0x85). The three functions below are built the
// same way and hold for n from 1 to 12.
constexpr Keystroke F(int n) { return {0, static_cast<uint8_t>(n <= 10 ? 58 + n : 122 + n)}; }
// ShiftF(1) is 84 (0x54) and ShiftF(11) is 135 (0x87).
constexpr Keystroke ShiftF(int n) { return {0, static_cast<uint8_t>(n <= 10 ? 83 + n : 124 + n)}; }
// CtrlF(1) is 94 (0x5E) and CtrlF(11) is 137 (0x89).
constexpr Keystroke CtrlF(int n) { return {0, static_cast<uint8_t>(n <= 10 ? 93 + n : 126 + n)}; }
// AltF(1) is 104 (0x68) and AltF(11) is 139 (0x8B).
constexpr Keystroke AltF(int n) { return {0, static_cast<uint8_t>(n <= 10 ? 103 + n : 128 + n)}; }
// The scan code is given by hand, not worked out from the character, so the table does not depend
// on the mapping it checks.
constexpr Keystroke Char(char c, uint8_t scan) { return {static_cast<uint8_t>(c), scan}; }

// Needed where the text holds a NUL, at which a string built from the bare pointer would stop.
std::string B(const char* text, size_t n) { return std::string(text, n); }

// A modifier parameter is 1 plus a bit sum of Shift 1, Alt 2, Ctrl 4 and Meta 8: 5 is Ctrl, 7 is
// Ctrl+Alt, 9 is Meta, taken as Alt. If Alt and Ctrl are both down, Alt decides the code, and Ctrl
// wins over Shift. A final R is F3 in 1;3R but a swallowed cursor report in 12;40R. Literals such
// as "\x1b" "1" are split because a hex escape would take the following digit into itself.
const std::vector<KeyRow> KeyRows = {
    // Typed characters carry the scan code of their key.
    {"letter", "a", {Char('a', 0x1E)}},
    {"capital", "Q", {Char('Q', 0x10)}},
    {"digit", "7", {Char('7', 0x08)}},
    {"space and punctuation", " .$", {Char(' ', 0x39), Char('.', 0x34), Char('$', 0x05)}},
    {"CR is Enter", "\r", {Enter}},
    {"LF is Enter", "\n", {Enter}},
    {"CR LF is one Enter", "\r\n", {Enter}},
    {"two LF are two", "\n\n", {Enter, Enter}},
    {"two CR are two", "\r\r", {Enter, Enter}},
    {"DEL is Backspace", "\x7f", {{8, 0x0E}}},
    {"BS is Backspace", "\x08", {{8, 0x0E}}},
    {"Tab", "\t", {{9, 0x0F}}},
    {"Ctrl+A", "\x01", {{1, 0x1E}}},
    {"Ctrl+C as a byte", "\x03", {{3, 0x2E}}},
    {"Ctrl+Z", "\x1a", {{26, 0x2C}}},
    {"Ctrl+backslash", "\x1c", {{28, 0x2B}}},
    {"Ctrl+@", B("\0", 1), {{0, 0x03}}},
    {"UTF-8 bytes one by one", "\xc3\xa9", {{0xC3, 0}, {0xA9, 0}}},
    // Alt as an ESC before the key.
    {"Alt+x", "\x1bx", {{0, 0x2D}}},
    {"Alt+Shift+x", "\x1bX", {{0, 0x2D}}},
    {"Alt+1", "\x1b" "1", {{0, 0x78}}},
    {"Alt+0", "\x1b" "0", {{0, 0x81}}},
    {"Alt+=", "\x1b=", {{0, 0x83}}},
    {"Alt+comma", "\x1b,", {{0, 0x33}}},
    {"Alt+Backspace", "\x1b\x7f", {{0, 0x0E}}},
    {"Alt+Tab", "\x1b\t", {{0, 0xA5}}},
    {"Alt+Enter", "\x1b\r", {{0, 0x1C}}},
    {"Esc before a control", "\x1b\x03", {Esc, {3, 0x2E}}},
    {"Esc before UTF-8", "\x1b\xc3\xa9", {Esc, {0xC3, 0}, {0xA9, 0}}},
    {"Esc, Alt+x", "\x1b\x1bx", {Esc, {0, 0x2D}}},
    // Cursor and page keys: CSI and SS3, vt220 and rxvt numbers.
    {"CSI Up", "\x1b[A", {Up}},
    {"CSI Down", "\x1b[B", {Down}},
    {"CSI Right", "\x1b[C", {Right}},
    {"CSI Left", "\x1b[D", {Left}},
    {"CSI Home", "\x1b[H", {Home}},
    {"CSI End", "\x1b[F", {End}},
    {"SS3 Up", "\x1bOA", {Up}},
    {"SS3 Down", "\x1bOB", {Down}},
    {"SS3 Right", "\x1bOC", {Right}},
    {"SS3 Left", "\x1bOD", {Left}},
    {"SS3 Home", "\x1bOH", {Home}},
    {"SS3 End", "\x1bOF", {End}},
    {"Home 1~", "\x1b[1~", {Home}},
    {"Ins 2~", "\x1b[2~", {Ins}},
    {"Del 3~", "\x1b[3~", {Del}},
    {"End 4~", "\x1b[4~", {End}},
    {"PgUp 5~", "\x1b[5~", {PgUp}},
    {"PgDn 6~", "\x1b[6~", {PgDn}},
    {"Home 7~", "\x1b[7~", {Home}},
    {"End 8~", "\x1b[8~", {End}},
    {"keypad 5", "\x1b[E", {{0, 0x4C}}},
    {"keypad 5, Linux", "\x1b[G", {{0, 0x4C}}},
    // xterm's modifiers: Shift leaves the cursor keys, Ctrl and Alt change them.
    {"Shift+Up", "\x1b[1;2A", {Up}},
    {"Alt+Up", "\x1b[1;3A", {{0, 0x98}}},
    {"Alt+Shift+Down", "\x1b[1;4B", {{0, 0xA0}}},
    {"Ctrl+Up", "\x1b[1;5A", {{0xE0, 0x8D}}},
    {"Ctrl+Shift+Left", "\x1b[1;6D", {{0xE0, 0x73}}},
    {"Ctrl+Alt+Right", "\x1b[1;7C", {{0, 0x9D}}},
    {"Ctrl+Alt+Shift+Home", "\x1b[1;8H", {{0, 0x97}}},
    {"Ctrl+End", "\x1b[1;5F", {{0xE0, 0x75}}},
    {"Ctrl+Down", "\x1b[1;5B", {{0xE0, 0x91}}},
    {"Ctrl+Right", "\x1b[1;5C", {{0xE0, 0x74}}},
    {"Ctrl+Home", "\x1b[1;5H", {{0xE0, 0x77}}},
    {"Alt+Left", "\x1b[1;3D", {{0, 0x9B}}},
    {"Alt+End", "\x1b[1;3F", {{0, 0x9F}}},
    {"Ctrl+PgUp", "\x1b[5;5~", {{0xE0, 0x84}}},
    {"Ctrl+PgDn", "\x1b[6;5~", {{0xE0, 0x76}}},
    {"Alt+PgUp", "\x1b[5;3~", {{0, 0x99}}},
    {"Alt+PgDn", "\x1b[6;3~", {{0, 0xA1}}},
    {"Ctrl+Ins", "\x1b[2;5~", {{0xE0, 0x92}}},
    {"Ctrl+Del", "\x1b[3;5~", {{0xE0, 0x93}}},
    {"Alt+Ins", "\x1b[2;3~", {{0, 0xA2}}},
    {"Alt+Del", "\x1b[3;3~", {{0, 0xA3}}},
    {"Shift+PgDn", "\x1b[6;2~", {PgDn}},
    {"Meta+Up", "\x1b[1;9A", {{0, 0x98}}},
    {"SS3 with a modifier", "\x1bO5A", {{0xE0, 0x8D}}},
    // Function keys.
    {"F1", "\x1bOP", {F(1)}},
    {"F2", "\x1bOQ", {F(2)}},
    {"F3", "\x1bOR", {F(3)}},
    {"F4", "\x1bOS", {F(4)}},
    {"F5", "\x1b[15~", {F(5)}},
    {"F6", "\x1b[17~", {F(6)}},
    {"F7", "\x1b[18~", {F(7)}},
    {"F8", "\x1b[19~", {F(8)}},
    {"F9", "\x1b[20~", {F(9)}},
    {"F10", "\x1b[21~", {F(10)}},
    {"F11", "\x1b[23~", {F(11)}},
    {"F12", "\x1b[24~", {F(12)}},
    {"Shift+F1", "\x1b[1;2P", {ShiftF(1)}},
    {"Shift+F4", "\x1b[1;2S", {ShiftF(4)}},
    {"Shift+F5", "\x1b[15;2~", {ShiftF(5)}},
    {"Shift+F10", "\x1b[21;2~", {ShiftF(10)}},
    {"Shift+F11", "\x1b[23;2~", {ShiftF(11)}},
    {"Shift+F12", "\x1b[24;2~", {ShiftF(12)}},
    {"Ctrl+F1", "\x1b[1;5P", {CtrlF(1)}},
    {"Ctrl+F2", "\x1b[1;5Q", {CtrlF(2)}},
    {"Ctrl+F6", "\x1b[17;5~", {CtrlF(6)}},
    {"Ctrl+F10", "\x1b[21;5~", {CtrlF(10)}},
    {"Ctrl+F11", "\x1b[23;5~", {CtrlF(11)}},
    {"Ctrl+F12", "\x1b[24;5~", {CtrlF(12)}},
    {"Alt+F1", "\x1b[1;3P", {AltF(1)}},
    {"Alt+F3", "\x1b[1;3R", {AltF(3)}},
    {"Alt+F7", "\x1b[18;3~", {AltF(7)}},
    {"Alt+F10", "\x1b[21;3~", {AltF(10)}},
    {"Alt+F11", "\x1b[23;3~", {AltF(11)}},
    {"Alt+F12", "\x1b[24;3~", {AltF(12)}},
    {"old xterm Shift+F1", "\x1bO2P", {ShiftF(1)}},
    {"old xterm Ctrl+F4", "\x1bO5S", {CtrlF(4)}},
    {"old xterm Shift+F1 with 1;", "\x1bO1;2P", {ShiftF(1)}},
    {"Shift+Tab", "\x1b[Z", {{0, 0x0F}}},
    // rxvt.
    {"rxvt F1", "\x1b[11~", {F(1)}},
    {"rxvt F2", "\x1b[12~", {F(2)}},
    {"rxvt F3", "\x1b[13~", {F(3)}},
    {"rxvt F4", "\x1b[14~", {F(4)}},
    {"rxvt Shift+Up", "\x1b[a", {Up}},
    {"rxvt Shift+Left", "\x1b[d", {Left}},
    {"rxvt Ctrl+Up", "\x1bOa", {{0xE0, 0x8D}}},
    {"rxvt Ctrl+Down", "\x1bOb", {{0xE0, 0x91}}},
    {"rxvt Ctrl+Right", "\x1bOc", {{0xE0, 0x74}}},
    {"rxvt Ctrl+Left", "\x1bOd", {{0xE0, 0x73}}},
    {"rxvt Shift+Home", "\x1b[7$", {Home}},
    {"rxvt Ctrl+PgUp", "\x1b[5^", {{0xE0, 0x84}}},
    {"rxvt Ctrl+Shift+Ins", "\x1b[2@", {{0xE0, 0x92}}},
    {"rxvt Ctrl+F1", "\x1b[11^", {CtrlF(1)}},
    {"rxvt Alt+Up", "\x1b\x1b[A", {{0, 0x98}}},
    {"rxvt Alt+F1", "\x1b\x1bOP", {AltF(1)}},
    {"rxvt Alt+PgDn", "\x1b\x1b[6~", {{0, 0xA1}}},
    // The Linux console.
    {"Linux F1", "\x1b[[A", {F(1)}},
    {"Linux F2", "\x1b[[B", {F(2)}},
    {"Linux F3", "\x1b[[C", {F(3)}},
    {"Linux F4", "\x1b[[D", {F(4)}},
    {"Linux F5", "\x1b[[E", {F(5)}},
    {"Linux Shift+F1", "\x1b[25~", {ShiftF(1)}},
    {"Linux Shift+F2", "\x1b[26~", {ShiftF(2)}},
    {"Linux Shift+F8", "\x1b[34~", {ShiftF(8)}},
    // The keypad in application mode.
    {"keypad Enter", "\x1bOM", {{13, 0xE0}}},
    {"keypad 0", "\x1bOp", {Char('0', 0x0B)}},
    {"keypad plus", "\x1bOk", {Char('+', 0x0D)}},
    // Complete sequences that name no key are swallowed, never typed.
    {"device attributes", "\x1b[?1;2c", {}},
    {"bracketed paste marks", "\x1b[200~x\x1b[201~", {Char('x', 0x2D)}},
    {"focus in and out", "\x1b[I\x1b[O", {}},
    {"unknown number", "\x1b[99~", {}},
    {"sub-parameters", "\x1b[1;2:3A", {}},
    {"private CSI u", "\x1b[>1u", {}},
    {"intermediate byte", "\x1b[1 q", {}},
    {"too many parameters", "\x1b[1;2;3;4;5;6;7;8;9;10A", {}},
    {"unknown SS3", "\x1bOz", {}},
    {"unknown Linux", "\x1b[[Z", {}},
    {"cursor report", "\x1b[12;40R", {}},
    // Keys in a row; a broken sequence gives way to what follows.
    {"key after a sequence", "\x1b[Ax", {Up, Char('x', 0x2D)}},
    {"sequence after a key", "x\x1b[B", {Char('x', 0x2D), Down}},
    {"two sequences", "\x1b[A\x1bOB", {Up, Down}},
    {"unknown final, then a key", "\x1b[Ua", {Char('a', 0x1E)}},
    {"CR breaks a sequence", "\x1b[1\r", {Enter}},
    {"ESC restarts a sequence", "\x1b[1\x1b[A", {Up}},
    {"a UTF-8 byte breaks a sequence", "\x1b[\xc3", {{0xC3, 0}}},
    {"mouse reports are no keys", "a\x1b[<0;10;5M\x1b[<0;10;5mb\x1b[M !!\x1b[M#!!c", {Char('a', 0x1E), Char('b', 0x30), Char('c', 0x2E)}},
};

// Makes each row a test of its own, so a failure names its row and the other rows still run.
class KeyTable : public ::testing::TestWithParam<KeyRow> {};

// Keys are taken only after the last piece, so the decoder has to carry an unfinished sequence, or
// the CR of a CR LF pair, from one feed to the next. The clock does not move between pieces, so no
// timeout can cut a sequence apart here.
TEST_P(KeyTable, AnySplitGivesTheSameKeys) {
    const KeyRow& row = GetParam();
    for (const auto& split : Splits(row.Bytes)) {
        Start();
        std::string pieces;
        for (const std::string& piece : split) {
            Feed(piece);
            pieces.append("[").append(Printable(piece)).append("]");
        }
        EXPECT_EQ(Show(TakeAll()), Show(row.Expected)) << row.Name << " fed as " << pieces;
        // -1 means that no unfinished sequence is waiting for the timeout. Each row therefore has
        // to end with its input fully settled; a row ending in a lone ESC belongs in the timeout
        // tests below.
        EXPECT_EQ(DecoderWaitMs(Decoder), -1) << row.Name << ": nothing may stay unfinished, fed as " << pieces;
    }
}

// Test names may hold only letters, digits and underscores, so other characters become
// underscores: "Alt+x" turns into Alt_x_18. The index keeps names apart when two differ only in
// such characters; it also means that a row put in the middle renames the ones after it.
std::string RowName(const ::testing::TestParamInfo<KeyRow>& info) {
    std::string name;
    for (const char* p = info.param.Name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Sequences, KeyTable, ::testing::ValuesIn(KeyRows), RowName);

// One line of the mouse table: the bytes and the reports they must cause, in order. Several
// reports in one row check that held buttons are carried from one report to the next.
struct MouseRow {
    const char* Name;
    std::string Bytes;
    std::vector<Report> Expected;
};
void PrintTo(const MouseRow& row, std::ostream* out) { *out << row.Name; }

// Reports count cells from 1 and the driver from 0, so 10;5 becomes {9, 4}, and a 0 stays 0.
// Buttons are bits: left 1, right 2, middle 4, though the terminal numbers middle 1 and right 2.
// In the button number 16 is a modifier, 32 a movement and 64 the wheel. X10 adds 32 to each
// value: '*' is 42, less 32 and less 1 gives column 9, and 0xFF gives 222. An X10 release, '#',
// names no button and lets go of them all.
const std::vector<MouseRow> MouseRows = {
    {"SGR left press and release", "\x1b[<0;10;5M\x1b[<0;10;5m", {{9, 4, 1}, {9, 4, 0}}},
    {"SGR right", "\x1b[<2;1;1M\x1b[<2;1;1m", {{0, 0, 2}, {0, 0, 0}}},
    {"SGR middle", "\x1b[<1;80;25M", {{79, 24, 4}}},
    {"SGR two buttons, one let go", "\x1b[<0;3;3M\x1b[<2;3;3M\x1b[<0;3;3m", {{2, 2, 1}, {2, 2, 3}, {2, 2, 2}}},
    {"SGR drag keeps the button", "\x1b[<0;3;3M\x1b[<32;4;3M", {{2, 2, 1}, {3, 2, 1}}},
    {"SGR with modifiers", "\x1b[<16;5;6M", {{4, 5, 1}}},
    {"SGR wheel holds nothing", "\x1b[<64;7;8M", {{6, 7, 0}}},
    {"SGR far cells", "\x1b[<0;300;200M", {{299, 199, 1}}},
    {"SGR at zero", "\x1b[<0;0;0M", {{0, 0, 1}}},
    {"X10 press and release", "\x1b[M *%\x1b[M#*%", {{9, 4, 1}, {9, 4, 0}}},
    {"X10 right", "\x1b[M\"!!", {{0, 0, 2}}},
    {"X10 high bytes", "\x1b[M \xff\xff", {{222, 222, 1}}},
    {"urxvt", "\x1b[32;10;5M", {{9, 4, 1}}},
    {"malformed SGR is dropped", "\x1b[<0;10M\x1b[<0;1;2;3M", {}},
};

class MouseTable : public ::testing::TestWithParam<MouseRow> {};

// Checks both ends: the reports arrive complete and in order, and the key queue stays empty, so no
// byte of a report is typed as a key, even if the report is cut in the middle.
TEST_P(MouseTable, ReportsReachTheDriverNeverTheKeys) {
    const MouseRow& row = GetParam();
    for (const auto& split : Splits(row.Bytes)) {
        // Also has to forget held buttons: the middle-button row ends without a release, and the
        // row after it expects the left button alone.
        Start();
        for (const std::string& piece : split) Feed(piece);
        EXPECT_EQ(Reports, row.Expected) << row.Name << " in " << split.size() << " pieces";
        EXPECT_EQ(DecoderQueued(Decoder), 0) << row.Name;
    }
}

// Unlike RowName this adds no index, so the names in MouseRows must still differ once their spaces
// and commas are underscores.
std::string MouseRowName(const ::testing::TestParamInfo<MouseRow>& info) {
    std::string name;
    for (const char* p = info.param.Name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Reports, MouseTable, ::testing::ValuesIn(MouseRows), MouseRowName);

// The lone Esc, timed by the decoder's clock.
TEST(EscapeTimeout, LoneEscIsEscOnceTheTimeHasPassed) {
    Start();
    Feed("\x1b");
    EXPECT_EQ(DecoderWaitMs(Decoder), EscapeTimeoutMs);
    // One millisecond short of the limit nothing may come out yet and the wait has shrunk to 1.
    // The next millisecond reaches the limit exactly, and that is enough to settle the Esc.
    FakeNow += EscapeTimeoutMs - 1;
    DecoderExpire(Decoder);
    EXPECT_EQ(DecoderQueued(Decoder), 0);
    EXPECT_EQ(DecoderWaitMs(Decoder), 1);
    FakeNow += 1;
    DecoderExpire(Decoder);
    EXPECT_EQ(Show(TakeAll()), Show({Esc}));
    EXPECT_EQ(DecoderWaitMs(Decoder), -1);
}

// The limit is a compromise: a lone Esc is held back that long, while a sequence whose bytes
// arrive further apart than that falls into separate keys.
TEST(EscapeTimeout, TimeoutLiesBetween25And50Ms) {
    EXPECT_GE(EscapeTimeoutMs, 25);
    EXPECT_LE(EscapeTimeoutMs, 50);
}

TEST(EscapeTimeout, SequenceWithinTheTimeIsOneKey) {
    Start();
    Feed("\x1b");
    // Three such pauses add up to well over the limit, yet the result is a single Ctrl+Up, because
    // each byte starts the time anew.
    FakeNow += EscapeTimeoutMs - 1;
    Feed("[");
    FakeNow += EscapeTimeoutMs - 1;  // counted from the latest byte
    Feed("1;5");
    FakeNow += EscapeTimeoutMs - 1;
    Feed("A");
    EXPECT_EQ(Show(TakeAll()), Show({{0xE0, 0x8D}}));
}

TEST(EscapeTimeout, BytesAfterTheTimeAreKeysOfTheirOwn) {
    Start();
    Feed("\x1b");
    FakeNow += EscapeTimeoutMs;
    // DecoderExpire is not called here, so the feed itself has to look at the clock before it
    // takes the new bytes; otherwise they would complete the old ESC to an Up key.
    Feed("[A");  // no one looked in between: the feed settles the Esc first
    EXPECT_EQ(Show(TakeAll()), Show({Esc, Char('[', 0x1A), Char('A', 0x1E)}));
}

TEST(EscapeTimeout, UnfinishedSequencesSettle) {
    // ESC with a lone [ or O after it can still be read as an Alt key, so it becomes one. Once
    // more of a sequence has arrived, no key fits and the bytes are dropped. Of several ESCs each
    // becomes a key.
    struct Case {
        std::string Bytes;
        Keys Expected;
    } cases[] = {
        {"\x1b\x1b", {Esc, Esc}},
        {"\x1b\x1b\x1b", {Esc, Esc, Esc}},
        {"\x1b[", {{0, 0x1A}}},            // Alt+[
        {"\x1bO", {{0, 0x18}}},            // Alt+O
        {"\x1b\x1b[", {Esc, {0, 0x1A}}},
        {"\x1b[1;", {}},                   // a broken sequence is dropped
        {"\x1b[[", {}},
        {"\x1b[M!", {}},
    };
    for (const Case& c : cases) {
        Start();
        Feed(c.Bytes);
        // Makes sure the input really was left unfinished; without this a decoder that settled too
        // early could pass unnoticed.
        EXPECT_NE(DecoderWaitMs(Decoder), -1) << Printable(c.Bytes);
        FakeNow += EscapeTimeoutMs;
        DecoderExpire(Decoder);
        EXPECT_EQ(Show(TakeAll()), Show(c.Expected)) << Printable(c.Bytes);
        // A plain x afterwards shows that the decoder is back at rest: with an ESC left over it
        // would come out as Alt+x.
        Feed("x");
        EXPECT_EQ(Show(TakeAll()), Show({Char('x', 0x2D)})) << "after " << Printable(c.Bytes);
    }
}

TEST(EscapeTimeout, EndOfInputSettlesAtOnce) {
    Start();
    Feed("a\x1b");
    // The clock has not moved, so it is the end of input and not the timeout that releases the
    // Esc. It comes out behind the "a" typed before it.
    DecoderFinish(Decoder);
    EXPECT_EQ(Show(TakeAll()), Show({Char('a', 0x1E), Esc}));
}

// A terminal in line mode sends nothing until the line's end, so no pause
// can tell a lone Esc: the line's end settles it, in any split of the line.
TEST(LineInput, TheLineEndSettlesTheSequenceBeforeIt) {
    // In line mode ESC before CR or LF is two keys, Esc and Enter, and the LF of a CR LF pair adds
    // no second Enter. A complete sequence keeps its meaning, and a broken one is dropped without
    // losing the Enter.
    struct Case {
        std::string Bytes;
        Keys Expected;
    } cases[] = {
        {"\x1b\n", {Esc, Enter}},
        {"\x1b\r\n", {Esc, Enter}},
        {"12\x1b\r", {Char('1', 0x02), Char('2', 0x03), Esc, Enter}},
        {"\x1b\x1b\n", {Esc, Esc, Enter}},
        {"\x1b[A\n", {{0xE0, 0x48}, Enter}},  // a whole sequence is still its key
        {"\x1b[1;\n", {Enter}},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::string>& split : Splits(c.Bytes)) {
            Start();
            // Comes after Start, because Start puts the decoder back to raw keys; the check after
            // the loop relies on that.
            DecoderLineInput(Decoder, true);
            for (const std::string& piece : split) Feed(piece);
            EXPECT_EQ(Show(TakeAll()), Show(c.Expected)) << Printable(c.Bytes) << " in " << split.size() << " pieces";
            // Nothing may be left waiting after the line's end, since the clock was never moved to
            // let a timeout help.
            EXPECT_EQ(DecoderWaitMs(Decoder), -1);
        }
    }
    // Raw keys keep Alt+Enter.
    Start();
    // The same bytes as a line would end with, now without line mode: one Alt+Enter instead of Esc
    // and Enter.
    Feed("\x1b\r");
    EXPECT_EQ(Show(TakeAll()), Show({{0, 0x1C}}));
}

TEST(KeyQueue, FullQueueDropsKeysAndKeepsOrder) {
    Start();
    std::string many(KeyQueueCapacity + 10, 'a');
    // Marks the oldest key, so the test can tell that the ten keys too many were dropped at the
    // end and did not push out the first ones.
    many[0] = 'b';
    Feed(many);
    EXPECT_EQ(DecoderQueued(Decoder), KeyQueueCapacity);
    EXPECT_EQ(DecoderRoom(Decoder), 0);
    Keystroke k;
    // Peeking leaves the key in the queue: the take that follows gets the same 'b', and only then
    // is there room for one more.
    ASSERT_TRUE(DecoderPeek(Decoder, k));
    EXPECT_EQ(k.CharCode, 'b');
    ASSERT_TRUE(DecoderTake(Decoder, k));
    EXPECT_EQ(k.CharCode, 'b');
    EXPECT_EQ(DecoderRoom(Decoder), 1);
    // The ring wraps: what goes in after keeps its place behind the rest.
    Feed("z");
    // The one free place went to the 'z', so the queue is full again: KeyQueueCapacity - 1 of the
    // 'a' keys, then the 'z' in last place.
    Keys keys = TakeAll();
    ASSERT_EQ(keys.size(), static_cast<size_t>(KeyQueueCapacity));
    EXPECT_EQ(keys.back().CharCode, 'z');
    EXPECT_FALSE(DecoderTake(Decoder, k));
}

TEST(KeyQueue, NoKeyMeansFalse) {
    Start();
    // Starts with values that are not zero; on an empty queue the return value, not the contents
    // of k, tells that there was no key.
    Keystroke k{1, 1};
    EXPECT_FALSE(DecoderPeek(Decoder, k));
    EXPECT_FALSE(DecoderTake(Decoder, k));
}

}  // namespace
