// Terminal input bytes to PC keystrokes.
//
// A byte-fed state machine: the bytes of any common terminal (xterm and its
// kin, rxvt, the Linux console, tmux, screen) become keystrokes as the PC
// keyboard buffer holds them, a character code and a scan code, in a fixed
// ring queue. The separate cursor and page keys carry the character code
// E0h, function keys and Alt combinations 0. Mouse reports (SGR 1006, X10,
// urxvt 1015) go to the mouse sink and never into the queue.
//
// Any split of the bytes over calls gives the same keys. An unfinished
// sequence (a lone Esc above all) is settled once no byte has come for
// EscapeTimeoutMs by the decoder's clock, which tests replace. A terminal
// in line mode sends a line only at its end, so there a CR or LF settles
// the sequence before it: Esc and Enter are Esc, then Enter.
#pragma once

#include "platform/terminal/Keyboard.h"

#include <cstdint>

constexpr int KeyQueueCapacity = 512;
constexpr int EscapeTimeoutMs = 40;
constexpr int SequenceParameterMax = 8;

using DecoderClock = int64_t (*)();
// A mouse report: the pointer's cell (0-based) and the buttons now held
// (bit 0 left, bit 1 right, bit 2 middle).
using MouseSink = void (*)(int column, int row, int buttons);

enum class DecodeState : uint8_t {
    Ground,
    Escape,        // ESC
    EscapeEscape,  // ESC ESC: Alt before a sequence, or two Esc keys
    Csi,           // ESC [
    CsiLinux,      // ESC [ [: the Linux console's F1-F5
    Ss3,           // ESC O
    MouseX10,      // ESC [ M: three raw bytes follow
};

struct KeyDecoder {
    Keystroke Queue[KeyQueueCapacity];
    int Head;
    int Count;

    DecodeState State;
    bool AltPrefix;    // the sequence under way followed an extra ESC
    bool AfterCr;      // a LF right after CR belongs to the same Enter
    bool LineInput;    // the bytes come a line at a time
    bool Unusual;      // the sequence under way can only be swallowed
    int Length;        // bytes after the sequence's introducer
    uint8_t Prefix;    // '<', '=', '>' or '?' before the parameters, else 0
    uint8_t Intermediate;
    int Parameters[SequenceParameterMax];
    int ParameterCount;  // including the one being read
    uint8_t MouseBytes[3];
    int MouseCount;

    int Buttons;       // held, as the reports so far say
    int64_t LastByteMs;
    DecoderClock Clock;
    MouseSink Mouse;
};

void DecoderStart(KeyDecoder& decoder, DecoderClock clock, MouseSink mouse);
// The bytes come from a terminal in line mode (off after DecoderStart).
void DecoderLineInput(KeyDecoder& decoder, bool on);
// Decodes bytes; keys that find the queue full are lost, as on the PC.
void DecoderFeed(KeyDecoder& decoder, const uint8_t* bytes, int count);
// Settles an unfinished sequence once EscapeTimeoutMs have passed with no
// byte: a lone ESC is the Esc key, ESC [ and ESC O are Alt+[ and Alt+O,
// anything longer is dropped.
void DecoderExpire(KeyDecoder& decoder);
// The end of input: no byte can finish the sequence, so it is settled now.
void DecoderFinish(KeyDecoder& decoder);
// Milliseconds until DecoderExpire settles the sequence under way; -1 when
// none is.
int DecoderWaitMs(const KeyDecoder& decoder);

int DecoderQueued(const KeyDecoder& decoder);
// Room left in the queue. Feeding n bytes queues at most n + 2 keys.
int DecoderRoom(const KeyDecoder& decoder);
bool DecoderPeek(const KeyDecoder& decoder, Keystroke& key);
bool DecoderTake(KeyDecoder& decoder, Keystroke& key);

// The PC scan code of the key that types an ASCII character (US layout);
// 0 for none.
uint8_t ScanOfAscii(uint8_t c);
