/*
 * Turns the bytes a terminal sends into keystrokes held in a ring queue, and mouse reports into
 * calls of the sink. DecoderFeed passes each byte to Step, which drives a state machine kept in
 * KeyDecoder; a finished sequence goes through DispatchCsi or DispatchSs3. A lone Esc looks like
 * the start of a sequence, so time decides: DecoderWaitMs tells how long is left, and
 * DecoderExpire settles what is pending once that is up. DecoderStart must come first, as it sets
 * the state and the clock the others read.
 */
#include "platform/terminal/KeyDecoder.h"

namespace {

// Each pair is the character, then the scan code. A named key has 0 or 0xE0 for its character and
// is known by its scan; the keypad's Enter turns this round, with 0xE0 in the scan's place.
constexpr Keystroke EscKey = {27, 0x01};
constexpr Keystroke EnterKey = {13, 0x1C};
constexpr Keystroke BackspaceKey = {8, 0x0E};
constexpr Keystroke TabKey = {9, 0x0F};
constexpr Keystroke ShiftTabKey = {0, 0x0F};
constexpr Keystroke KeypadEnterKey = {13, 0xE0};
constexpr Keystroke NoKey = {0, 0};

// Scan codes of the printable characters 32 to 126, US layout.
constexpr uint8_t PrintableScans[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,                                      // 0-9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                                                        // :;<=>?@
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,                    // A-M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                    // N-Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,                                                              // [\]^_`
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,                    // a-m
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                    // n-z
    0x1A, 0x2B, 0x1B, 0x29,                                                                          // {|}~
};

// The keys that terminals send as sequences.
enum NamedKey : uint8_t {
    // The order is that of the rows in NamedCodes, with KeyNone last as their count. F1 to F5 must
    // stay consecutive, as Step adds a letter's offset to KeyF1.
    KeyUp, KeyDown, KeyLeft, KeyRight, KeyHome, KeyEnd, KeyPgUp, KeyPgDn, KeyIns, KeyDel, KeyBegin,
    KeyF1, KeyF2, KeyF3, KeyF4, KeyF5, KeyF6, KeyF7, KeyF8, KeyF9, KeyF10, KeyF11, KeyF12,
    KeyNone,
};

// The first four are the columns of NamedCodes, in this order; NoModifier has no column and must
// not be used as an index.
enum Modifier : uint8_t { Plain, Shift, Ctrl, Alt, NoModifier };

// The enhanced keyboard's codes. The separate cursor and page keys carry
// E0h (Shift leaves them as they are); with Alt every key gives 0.
constexpr Keystroke NamedCodes[KeyNone][4] = {
    {{0xE0, 0x48}, {0xE0, 0x48}, {0xE0, 0x8D}, {0, 0x98}},  // Up
    {{0xE0, 0x50}, {0xE0, 0x50}, {0xE0, 0x91}, {0, 0xA0}},  // Down
    {{0xE0, 0x4B}, {0xE0, 0x4B}, {0xE0, 0x73}, {0, 0x9B}},  // Left
    {{0xE0, 0x4D}, {0xE0, 0x4D}, {0xE0, 0x74}, {0, 0x9D}},  // Right
    {{0xE0, 0x47}, {0xE0, 0x47}, {0xE0, 0x77}, {0, 0x97}},  // Home
    {{0xE0, 0x4F}, {0xE0, 0x4F}, {0xE0, 0x75}, {0, 0x9F}},  // End
    {{0xE0, 0x49}, {0xE0, 0x49}, {0xE0, 0x84}, {0, 0x99}},  // PgUp
    {{0xE0, 0x51}, {0xE0, 0x51}, {0xE0, 0x76}, {0, 0xA1}},  // PgDn
    {{0xE0, 0x52}, {0xE0, 0x52}, {0xE0, 0x92}, {0, 0xA2}},  // Ins
    {{0xE0, 0x53}, {0xE0, 0x53}, {0xE0, 0x93}, {0, 0xA3}},  // Del
    {{0, 0x4C}, {0, 0x4C}, {0, 0x8F}, {0, 0x4C}},           // keypad 5
    {{0, 0x3B}, {0, 0x54}, {0, 0x5E}, {0, 0x68}},           // F1
    {{0, 0x3C}, {0, 0x55}, {0, 0x5F}, {0, 0x69}},
    {{0, 0x3D}, {0, 0x56}, {0, 0x60}, {0, 0x6A}},
    {{0, 0x3E}, {0, 0x57}, {0, 0x61}, {0, 0x6B}},
    {{0, 0x3F}, {0, 0x58}, {0, 0x62}, {0, 0x6C}},
    {{0, 0x40}, {0, 0x59}, {0, 0x63}, {0, 0x6D}},
    {{0, 0x41}, {0, 0x5A}, {0, 0x64}, {0, 0x6E}},
    {{0, 0x42}, {0, 0x5B}, {0, 0x65}, {0, 0x6F}},
    {{0, 0x43}, {0, 0x5C}, {0, 0x66}, {0, 0x70}},
    {{0, 0x44}, {0, 0x5D}, {0, 0x67}, {0, 0x71}},           // F10
    {{0, 0x85}, {0, 0x87}, {0, 0x89}, {0, 0x8B}},           // F11
    {{0, 0x86}, {0, 0x88}, {0, 0x8A}, {0, 0x8C}},           // F12
};

// A full queue drops the new key and keeps the older ones. The free slot is Head + Count, wrapped:
// with Head on the last slot and one key queued, the next goes to slot 0.
void Push(KeyDecoder& d, Keystroke key) {
    if (d.Count == KeyQueueCapacity) return;
    d.Queue[(d.Head + d.Count) % KeyQueueCapacity] = key;
    ++d.Count;
}

// The test comes first because KeyNone and NoModifier lie outside NamedCodes. An ESC before the
// sequence then overrides the modifier inside it: ESC ESC [ A gives Alt+Up, {0, 0x98}.
void PushNamed(KeyDecoder& d, NamedKey key, Modifier modifier) {
    if (key == KeyNone || modifier == NoModifier) return;
    if (d.AltPrefix) modifier = Alt;
    Push(d, NamedCodes[key][modifier]);
}

// xterm's modifier parameter: 1 + a mask of Shift 1, Alt 2, Ctrl 4, Meta 8.
// Alt wins over Ctrl and Ctrl over Shift, as in the PC's keyboard handler.
// Anything above 16 is no key's (a cursor position report, say).
Modifier ModifierOf(int parameter) {
    if (parameter > 16) return NoModifier;
    // A parameter not given arrives as -1 and counts as plain. For 6 the mask is 5, Shift and
    // Ctrl, and Ctrl is returned.
    if (parameter < 2) return Plain;
    int mask = parameter - 1;
    if (mask & (2 | 8)) return Alt;
    if (mask & 4) return Ctrl;
    if (mask & 1) return Shift;
    return Plain;
}

NamedKey KeyOfLetter(uint8_t final) {
    switch (final) {
    case 'A': return KeyUp;
    case 'B': return KeyDown;
    case 'C': return KeyRight;
    case 'D': return KeyLeft;
    case 'H': return KeyHome;
    case 'F': return KeyEnd;
    case 'E': case 'G': return KeyBegin;
    case 'P': return KeyF1;
    case 'Q': return KeyF2;
    case 'R': return KeyF3;
    case 'S': return KeyF4;
    default: return KeyNone;
    }
}

// rxvt's arrows in lower case: with Shift after CSI, with Ctrl after SS3.
NamedKey KeyOfLowerLetter(uint8_t final) {
    switch (final) {
    case 'a': return KeyUp;
    case 'b': return KeyDown;
    case 'c': return KeyRight;
    case 'd': return KeyLeft;
    default: return KeyNone;
    }
}

// The numbers of CSI n ~. 25 to 34 are F13 to F20, Shift+F1 to Shift+F8 on
// the Linux console.
NamedKey KeyOfNumber(int n, bool& shifted) {
    shifted = false;
    switch (n) {
    case 1: case 7: return KeyHome;
    case 2: return KeyIns;
    case 3: return KeyDel;
    case 4: case 8: return KeyEnd;
    case 5: return KeyPgUp;
    case 6: return KeyPgDn;
    case 11: return KeyF1;
    case 12: return KeyF2;
    case 13: return KeyF3;
    case 14: return KeyF4;
    case 15: return KeyF5;
    case 17: return KeyF6;
    case 18: return KeyF7;
    case 19: return KeyF8;
    case 20: return KeyF9;
    case 21: return KeyF10;
    case 23: return KeyF11;
    case 24: return KeyF12;
    default: break;
    }
    // Unknown numbers leave shifted true as well, which has no effect since PushNamed drops
    // KeyNone whatever the modifier.
    shifted = true;
    switch (n) {
    case 25: return KeyF1;
    case 26: return KeyF2;
    case 28: return KeyF3;
    case 29: return KeyF4;
    case 31: return KeyF5;
    case 32: return KeyF6;
    case 33: return KeyF7;
    case 34: return KeyF8;
    default: return KeyNone;
    }
}

// Parameters start at -1 so that one left out can be told from a 0 that was sent. Buttons and the
// queue are left alone, since they outlive a sequence.
void ResetSequence(KeyDecoder& d, DecodeState state, bool alt) {
    d.State = state;
    d.AltPrefix = alt;
    d.Unusual = false;
    d.Length = 0;
    d.Prefix = 0;
    d.Intermediate = 0;
    d.ParameterCount = 0;
    for (int& p : d.Parameters) p = -1;
    d.MouseCount = 0;
}

// Gives -1 both for an index past the count and for a parameter left empty between separators.
int Parameter(const KeyDecoder& d, int index) { return index < d.ParameterCount ? d.Parameters[index] : -1; }

// A mouse report; x and y count from 1. The buttons held change with each
// press and release; the wheel holds nothing but still moves the pointer.
void MouseEvent(KeyDecoder& d, int code, int x, int y, bool released) {
    // The low two bits, 0, 1 and 2, become the mask bits 1, 4 and 2; 3 names no button. A motion
    // report without a button, code 35, therefore leaves the mask as it was, while code 3 clears
    // it.
    if ((code & 64) == 0) {
        int button = code & 3;
        int bit = button == 0 ? 1 : button == 1 ? 4 : button == 2 ? 2 : 0;
        if (released) d.Buttons &= bit ? ~bit : 0;
        else if (bit) d.Buttons |= bit;
        else if ((code & 32) == 0) d.Buttons = 0;  // X10: a release names no button
    }
    // The sink counts cells from 0, so column 10 is passed as 9; anything below 1, a missing
    // coordinate included, becomes 0.
    if (d.Mouse) d.Mouse(x > 1 ? x - 1 : 0, y > 1 ? y - 1 : 0, d.Buttons);
}

void Ground(KeyDecoder& d, uint8_t b);

void PushChar(KeyDecoder& d, uint8_t c) { Push(d, {c, ScanOfAscii(c)}); }

// AfterCr is read and cleared first so that it covers just the byte after a CR: CR LF gives one
// Enter, CR x LF gives two.
void Ground(KeyDecoder& d, uint8_t b) {
    bool afterCr = d.AfterCr;
    d.AfterCr = false;
    switch (b) {
    case 0x1B: ResetSequence(d, DecodeState::Escape, false); return;
    case 13: Push(d, EnterKey); d.AfterCr = true; return;
    case 10: if (!afterCr) Push(d, EnterKey); return;
    case 8: case 0x7F: Push(d, BackspaceKey); return;
    case 9: Push(d, TabKey); return;
    case 0: Push(d, {0, 0x03}); return;  // Ctrl+2, Ctrl+@
    case 28: Push(d, {28, 0x2B}); return;
    case 29: Push(d, {29, 0x1B}); return;
    case 30: Push(d, {30, 0x07}); return;
    case 31: Push(d, {31, 0x0C}); return;
    default: break;
    }
    // Bytes 8, 9, 10 and 13 were taken above, so Ctrl+H, I, J and M arrive as Backspace, Tab and
    // Enter. Byte 3 looks up 'c' and gives {3, 0x2E}.
    if (b < 27) Push(d, {b, ScanOfAscii(static_cast<uint8_t>(b + 'a' - 1))});  // Ctrl+letter
    else if (b < 0x80) PushChar(d, b);
    else Push(d, {b, 0});  // a byte of a UTF-8 character
}

// ESC and a byte that starts no sequence: Alt and that key.
void AltKey(KeyDecoder& d, uint8_t b) {
    d.State = DecodeState::Ground;
    if (b == ' ') {
        Push(d, {' ', 0x39});
        return;
    }
    if (b > ' ' && b < 0x7F) {
        uint8_t scan = ScanOfAscii(b);
        // The digit row moves to a range of its own: Alt+1 has scan 0x02 and gives 0x02 + 0x76 =
        // 0x78.
        if (scan >= 0x02 && scan <= 0x0D) scan = static_cast<uint8_t>(scan + 0x76);  // Alt+1 .. Alt+=
        Push(d, {0, scan});
        return;
    }
    switch (b) {
    case 8: case 0x7F: Push(d, {0, 0x0E}); return;
    case 9: Push(d, {0, 0xA5}); return;
    case 13: case 10:
        Push(d, {0, 0x1C});
        // An LF that follows Alt+CR belongs to the same key press and must not add an Enter.
        d.AfterCr = b == 13;
        return;
    default:
        // No Alt code exists here for this byte, so the ESC counts as a key and the byte as the
        // next one.
        Push(d, EscKey);
        Ground(d, b);
        return;
    }
}

// What matches no rule is dropped whole, without its bytes turning into typed characters. The
// order matters: the mouse forms and the numbered keys are told apart by prefix and final byte
// before the plain letters are tried.
void DispatchCsi(KeyDecoder& d, uint8_t final) {
    d.State = DecodeState::Ground;
    if (d.Unusual) return;
    if (d.Prefix == '<') {
        if ((final == 'M' || final == 'm') && d.ParameterCount == 3 && d.Intermediate == 0)
            MouseEvent(d, Parameter(d, 0), Parameter(d, 1), Parameter(d, 2), final == 'm');
        return;
    }
    if (d.Prefix != 0 || d.Intermediate != 0) return;
    if (final == 'M') {
        // In this mouse form the button code carries an offset of 32 and the coordinates do not:
        // 32;10;5 M is button 0 at 10, 5. Code 35 becomes 3, a release.
        if (d.ParameterCount == 3) MouseEvent(d, Parameter(d, 0) - 32, Parameter(d, 1), Parameter(d, 2), false);
        return;
    }
    if (final == '~' || final == '$' || final == '^' || final == '@') {
        bool shifted;
        NamedKey key = KeyOfNumber(Parameter(d, 0), shifted);
        // With '~' the modifier is the second parameter, while rxvt's endings carry it themselves.
        // CSI 5 ; 3 ~ is Alt+PgUp, {0, 0x99}; CSI 5 ^ is Ctrl+PgUp, {0xE0, 0x84}.
        Modifier modifier = final == '~' ? ModifierOf(Parameter(d, 1)) : final == '$' ? Shift : Ctrl;
        // CSI 25 ~ thus gives Shift+F1, {0, 0x54}, while a modifier that was sent is kept.
        if (shifted && modifier == Plain) modifier = Shift;
        PushNamed(d, key, modifier);
        return;
    }
    if (final == 'Z') {
        Push(d, d.AltPrefix ? Keystroke{0, 0xA5} : ShiftTabKey);
        return;
    }
    NamedKey lower = KeyOfLowerLetter(final);
    if (lower != KeyNone) {
        PushNamed(d, lower, Shift);
        return;
    }
    // Keys named by their final letter have 1 or nothing before the modifier.
    int first = Parameter(d, 0);
    // CSI 1 ; 5 C passes and gives Ctrl+Right. A cursor position report such as 12;40 R ends in
    // F3's letter and is turned away here by its first number.
    if (first > 1 || d.ParameterCount > 2) return;
    PushNamed(d, KeyOfLetter(final), ModifierOf(Parameter(d, 1)));
}

// The last parameter is taken as the modifier, so ESC O 5 P and ESC O 1 ; 5 P both give Ctrl+F1,
// {0, 0x5E}. On the keypad, 'p' is 6 past 'j' and picks '0' from the string.
void DispatchSs3(KeyDecoder& d, uint8_t final) {
    d.State = DecodeState::Ground;
    if (d.Unusual || d.Prefix != 0 || d.Intermediate != 0) return;
    // Old xterms put the modifier alone: ESC O 5 P.
    Modifier modifier = d.ParameterCount > 0 ? ModifierOf(Parameter(d, d.ParameterCount - 1)) : Plain;
    NamedKey lower = KeyOfLowerLetter(final);
    if (lower != KeyNone) {
        PushNamed(d, lower, Ctrl);
        return;
    }
    NamedKey key = KeyOfLetter(final);
    if (key != KeyNone) {
        PushNamed(d, key, modifier);
        return;
    }
    // The keypad in application mode.
    if (final == 'M') Push(d, KeypadEnterKey);
    else if (final >= 'j' && final <= 'y') PushChar(d, static_cast<uint8_t>("*+,-./0123456789"[final - 'j']));
    else if (final == 'X') PushChar(d, '=');
}

// The parameter bytes shared by CSI and SS3; false for a byte that is none.
bool Parameters(KeyDecoder& d, uint8_t b) {
    if (b >= '0' && b <= '9') {
        if (d.Intermediate) d.Unusual = true;
        if (d.ParameterCount == 0) d.ParameterCount = 1;
        int& p = d.Parameters[d.ParameterCount - 1];
        if (p < 0) p = 0;
        // The largest value is 99999 * 10 + 9 = 999999; further digits are swallowed, so a long
        // run cannot overflow.
        if (p < 100000) p = p * 10 + (b - '0');
        return true;
    }
    if (b == ';' || b == ':') {
        if (b == ':' || d.Intermediate) d.Unusual = true;
        // A leading separator leaves the first parameter empty: ;5 gives -1 and 5.
        if (d.ParameterCount == 0) d.ParameterCount = 1;
        // At the limit the count stays, so the array is not overrun; the sequence is still read to
        // its final byte and then dropped.
        if (d.ParameterCount == SequenceParameterMax) d.Unusual = true;
        else ++d.ParameterCount;
        return true;
    }
    if (b >= '<' && b <= '?') {
        // Step has already counted this byte, so a Length of 1 means it comes first, the one place
        // a prefix may stand.
        if (d.Length > 1 || d.Prefix) d.Unusual = true;
        else d.Prefix = b;
        return true;
    }
    if (b >= 0x20 && b <= 0x2F) {
        if (d.Intermediate) d.Unusual = true;
        d.Intermediate = b;
        return true;
    }
    return false;
}

// A byte that cannot belong to the sequence under way ends it unfinished;
// the byte itself then counts as it would on its own.
void Abandon(KeyDecoder& d, uint8_t b) {
    // The state goes back before the byte is handled, since an ESC opens a new sequence in Ground
    // and a later reset would lose it.
    d.State = DecodeState::Ground;
    Ground(d, b);
}

void Step(KeyDecoder& d, uint8_t b) {
    switch (d.State) {
    case DecodeState::Ground:
        Ground(d, b);
        return;
    case DecodeState::Escape:
        if (b == '[') ResetSequence(d, DecodeState::Csi, false);
        else if (b == 'O') ResetSequence(d, DecodeState::Ss3, false);
        else if (b == 0x1B) d.State = DecodeState::EscapeEscape;
        else AltKey(d, b);
        return;
    // Two ESCs may be Esc typed twice or Alt before a sequence. A third pushes one Esc and leaves
    // two pending; ESC ESC x gives Esc and then Alt+x.
    case DecodeState::EscapeEscape:
        if (b == '[') ResetSequence(d, DecodeState::Csi, true);
        else if (b == 'O') ResetSequence(d, DecodeState::Ss3, true);
        else if (b == 0x1B) Push(d, EscKey);
        else {
            Push(d, EscKey);
            AltKey(d, b);
        }
        return;
    case DecodeState::Csi:
        ++d.Length;
        // The Linux console sends F1 to F5 as ESC [ [ A to ESC [ [ E.
        if (d.Length == 1 && b == '[') {
            d.State = DecodeState::CsiLinux;
            return;
        }
        // Directly after ESC [, M opens a mouse report of three raw bytes; after parameters it is
        // the final byte of the other form.
        if (d.Length == 1 && b == 'M') {
            d.State = DecodeState::MouseX10;
            return;
        }
        // rxvt ends its shifted keys with '$', elsewhere an intermediate byte.
        if (b == '$' && d.Prefix == 0 && d.Intermediate == 0 && d.ParameterCount > 0) {
            DispatchCsi(d, b);
            return;
        }
        if (Parameters(d, b)) return;
        if (b >= 0x40 && b <= 0x7E) DispatchCsi(d, b);
        else Abandon(d, b);
        return;
    case DecodeState::CsiLinux:
        d.State = DecodeState::Ground;
        if (b >= 'A' && b <= 'E') PushNamed(d, static_cast<NamedKey>(KeyF1 + (b - 'A')), Plain);
        else if (b < 0x20 || b >= 0x7F) Abandon(d, b);
        return;
    case DecodeState::Ss3:
        ++d.Length;
        if (Parameters(d, b)) return;
        if (b >= 0x40 && b <= 0x7E) DispatchSs3(d, b);
        else Abandon(d, b);
        return;
    case DecodeState::MouseX10:
        d.MouseBytes[d.MouseCount++] = b;
        if (d.MouseCount < 3) return;
        d.State = DecodeState::Ground;
        // Each raw byte carries an offset of 32: 32, 42, 37 is button 0 at 10, 5.
        MouseEvent(d, d.MouseBytes[0] - 32, d.MouseBytes[1] - 32, d.MouseBytes[2] - 32, false);
        return;
    }
}

// Ends an open sequence by pushing the keys that could have been typed: ESC gives Esc, ESC [ gives
// Alt+[, and ESC ESC [ gives Esc and then Alt+[. One broken off later gives no key of its own.
void Settle(KeyDecoder& d) {
    switch (d.State) {
    case DecodeState::Ground:
        return;
    case DecodeState::Escape:
        Push(d, EscKey);
        break;
    case DecodeState::EscapeEscape:
        Push(d, EscKey);
        Push(d, EscKey);
        break;
    case DecodeState::Csi:
    case DecodeState::Ss3:
        // ESC [ or ESC O and nothing more: typed with Alt.
        if (d.AltPrefix) Push(d, EscKey);
        if (d.Length == 0) Push(d, {0, d.State == DecodeState::Csi ? uint8_t{0x1A} : uint8_t{0x18}});
        break;
    case DecodeState::CsiLinux:
    case DecodeState::MouseX10:
        break;
    }
    d.State = DecodeState::Ground;
}

}  // namespace

// Shifted and plain characters share a scan: 'a' and 'A' both give 0x1E. 0 means the byte has
// none.
uint8_t ScanOfAscii(uint8_t c) {
    if (c >= 32 && c <= 126) return PrintableScans[c - 32];
    switch (c) {
    case 8: case 0x7F: return 0x0E;
    case 9: return 0x0F;
    case 13: case 10: return 0x1C;
    case 27: return 0x01;
    default: return 0;
    }
}

// Both callbacks may be null. Without a clock no time passes, so DecoderWaitMs gives the full
// timeout for an open sequence; without a sink, mouse reports still update Buttons.
void DecoderStart(KeyDecoder& decoder, DecoderClock clock, MouseSink mouse) {
    decoder.Head = 0;
    decoder.Count = 0;
    ResetSequence(decoder, DecodeState::Ground, false);
    decoder.AfterCr = false;
    decoder.LineInput = false;
    decoder.Buttons = 0;
    decoder.Clock = clock;
    decoder.Mouse = mouse;
    decoder.LastByteMs = clock ? clock() : 0;
}

void DecoderLineInput(KeyDecoder& decoder, bool on) { decoder.LineInput = on; }

void DecoderFeed(KeyDecoder& decoder, const uint8_t* bytes, int count) {
    if (count <= 0) return;
    // Old input is judged before the new bytes are read, so an Esc whose time has run out is not
    // joined to a key typed later.
    DecoderExpire(decoder);
    for (int i = 0; i < count; ++i) {
        // In line mode ESC and LF give Esc and Enter; without this step the pair would be read as
        // Alt+Enter.
        if (decoder.LineInput && (bytes[i] == 13 || bytes[i] == 10)) Settle(decoder);
        Step(decoder, bytes[i]);
    }
    decoder.LastByteMs = decoder.Clock ? decoder.Clock() : 0;
}

void DecoderExpire(KeyDecoder& decoder) {
    // With no sequence open the wait is -1, not 0, and nothing is settled.
    if (DecoderWaitMs(decoder) == 0) Settle(decoder);
}

// Settles without asking the clock, so an Esc still within its time is pushed at once.
void DecoderFinish(KeyDecoder& decoder) { Settle(decoder); }

// -1 means nothing is pending, 0 that the time is up, and anything else the milliseconds left: a
// last byte at 1000 and a clock at 1010 leave EscapeTimeoutMs - 10.
int DecoderWaitMs(const KeyDecoder& decoder) {
    if (decoder.State == DecodeState::Ground) return -1;
    int64_t now = decoder.Clock ? decoder.Clock() : decoder.LastByteMs;
    int64_t left = decoder.LastByteMs + EscapeTimeoutMs - now;
    return left <= 0 ? 0 : static_cast<int>(left);
}

int DecoderQueued(const KeyDecoder& decoder) { return decoder.Count; }

// Counted in keys, not bytes: after ESC ESC, a single byte 0x80 pushes three, Esc, Esc and itself.
// Keys beyond the room are lost in Push.
int DecoderRoom(const KeyDecoder& decoder) { return KeyQueueCapacity - decoder.Count; }

bool DecoderPeek(const KeyDecoder& decoder, Keystroke& key) {
    if (decoder.Count == 0) return false;
    key = decoder.Queue[decoder.Head];
    return true;
}

bool DecoderTake(KeyDecoder& decoder, Keystroke& key) {
    if (decoder.Count == 0) {
        // An empty queue sets key to {0, 0} here, while DecoderPeek leaves it untouched.
        key = NoKey;
        return false;
    }
    key = decoder.Queue[decoder.Head];
    decoder.Head = (decoder.Head + 1) % KeyQueueCapacity;
    --decoder.Count;
    return true;
}
