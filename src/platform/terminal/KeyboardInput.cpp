// The keyboard over the terminal (or whatever standard input is): bytes are
// decoded into PC keystrokes as they come, and every wait sleeps in the
// kernel, never in a spin, with the screen refreshed before each round.
#include "platform/terminal/Keyboard.h"

#include "platform/terminal/Console.h"
#include "platform/terminal/KeyDecoder.h"
#include "platform/terminal/MouseDriver.h"
#include "platform/terminal/TerminalSession.h"
#include "platform/terminal/TextGlyphs.h"

#include <cstdlib>

namespace {

// A blocking wait wakes at least this often, so a redraw request that came
// just before it went to sleep waits no longer than this.
constexpr int WaitRoundMs = 200;
// A poll that finds nothing blocks this long when it finds nothing again,
// so the polling loops of the callers stay idle.
constexpr int IdlePollMs = 50;

KeyDecoder Decoder;
bool Ready = false;
bool InputEnded = false;
// At the end of input KeyWaiting answers "no key" once, so a caller that
// drops typed-ahead keys goes on; asked again with no key taken between,
// it is in a wait that can never end.
bool EndAnswered = false;
bool Polled = false;      // the last poll found nothing
bool HalfWaiting = false; // an extended key's scan code, after its 0
uint8_t Half = 0;
void (*InterruptEnd)() = nullptr;
void (*InputEnd)() = nullptr;

// The run's ends, which do not come back.
[[noreturn]] void EndBy(void (*end)()) {
    if (end != nullptr) end();
    std::abort();  // no run installed its end
}
[[noreturn]] void EndAsBreak() { EndBy(InputEnd); }  // the end of input

void MakeReady() {
    if (Ready) return;
    DecoderStart(Decoder, MonotonicMs, MouseDriverReport);
    DecoderLineInput(Decoder, ConsoleInUse().LineKeys);
    Ready = true;
}

// One round: the screen is brought up to date, then up to timeoutMs (-1:
// no limit) go by waiting for input, which is decoded.
void Pump(int timeoutMs) {
    MakeReady();
    ConsoleRefresh();
    uint8_t bytes[256];
    int room = DecoderRoom(Decoder) - 2;
    if (room > static_cast<int>(sizeof bytes)) room = sizeof bytes;
    if (InputEnded || room <= 0) {
        // Nothing more can come in: the time passes all the same.
        if (timeoutMs > 0) SleepMs(timeoutMs);
        return;
    }
    int wait = DecoderWaitMs(Decoder);
    if (wait < 0 || (timeoutMs >= 0 && timeoutMs < wait)) wait = timeoutMs;
    int n = TerminalReadInput(bytes, room, wait);
    if (n > 0) {
        DecoderFeed(Decoder, bytes, n);
    } else if (n < 0) {
        InputEnded = true;
        DecoderFinish(Decoder);
    }
    DecoderExpire(Decoder);
}

// Ctrl-C met in the keys (a byte 3 from a pipe, say) is the Ctrl-Break end.
void CheckBreak() {
    Keystroke key;
    if (DecoderPeek(Decoder, key) && key.CharCode == 3) EndBy(InterruptEnd);
}

bool Extended(Keystroke key) { return key.CharCode == 0 || (key.CharCode == 0xE0 && key.ScanCode != 0); }

void NoteTaken() {
    Polled = false;
    EndAnswered = false;
}

// Looks for a queued keystroke, reading what has come.
bool PollQueue() {
    MakeReady();
    if (DecoderQueued(Decoder) == 0) {
        Pump(Polled ? IdlePollMs : 0);
        if (DecoderQueued(Decoder) == 0) {
            Polled = true;
            if (InputEnded) {
                if (EndAnswered) EndAsBreak();
                EndAnswered = true;
            }
            return false;
        }
    }
    Polled = false;
    CheckBreak();
    return true;
}

// Waits for a keystroke; the end of input ends the program.
void AwaitKeystroke() {
    MakeReady();
    while (DecoderQueued(Decoder) == 0) {
        if (InputEnded) EndAsBreak();
        Pump(WaitRoundMs);
    }
    CheckBreak();
}

Keystroke TakeKeystroke() {
    if (HalfWaiting) {
        HalfWaiting = false;
        NoteTaken();
        return {0, Half};
    }
    AwaitKeystroke();
    Keystroke key;
    DecoderTake(Decoder, key);
    NoteTaken();
    return key;
}

}  // namespace

bool KeyWaiting() {
    if (ConsoleIoHeld()) return false;
    return HalfWaiting || PollQueue();
}

// The waiting keystroke itself, as the keyboard buffer holds it; the second
// half of an extended key that ReadKey has begun is no longer in it.
bool PeekKeystroke(Keystroke& key) {
    if (ConsoleIoHeld() || !PollQueue()) return false;
    return DecoderPeek(Decoder, key);
}

// These two wait for a real key even while an error is pending: a caller
// that loops until it gets the key it wants must not spin.
uint8_t ReadKey() {
    if (HalfWaiting) return TakeKeystroke().ScanCode;
    Keystroke key = TakeKeystroke();
    if (!Extended(key)) return key.CharCode;
    Half = key.ScanCode;
    HalfWaiting = true;
    return 0;
}

Keystroke ReadKeystroke() { return TakeKeystroke(); }

uint8_t ReadAnswerKey() {
    if (!ConsoleInUse().LineKeys) return ReadKey();
    Keystroke key = TakeKeystroke();
    if (key.CharCode != 13) {
        // The rest of the answer's line has come with it; a line ended by
        // Ctrl-D has no Enter, so only what is already there goes.
        Keystroke rest;
        while (PollQueue()) {
            DecoderTake(Decoder, rest);
            NoteTaken();
            if (rest.CharCode == 13) break;
        }
    }
    return Extended(key) ? 0 : key.CharCode;
}

namespace {

// The typed line's characters: their byte counts and the cells each takes
// on the screen (two for a wide one, none for a mark, which joins the one
// before it).
uint8_t LineCharBytes[TextMax];
uint8_t LineCharCells[TextMax];
int LineChars = 0;

// The cell before the cursor, over the start of the row.
void StepBack() {
    int column = CursorColumn(), row = CursorRow();
    if (column > 1) GotoCell(column - 1, row);
    else if (row > 1) GotoCell(ScreenColumns, row - 1);
}

// Blanks the cells before the cursor and leaves it on the first of them.
void BlankBack(int cells) {
    for (int i = 0; i < cells; ++i) StepBack();
    int column = CursorColumn(), row = CursorRow();
    for (int i = 0; i < cells; ++i) WriteChar(' ');
    GotoCell(column, row);
}

void EraseLast(TextString& line) {
    if (LineChars == 0) return;
    --LineChars;
    line.Length -= LineCharBytes[LineChars];
    line.Text[line.Length] = '\0';
    if (LineCharCells[LineChars] > 0) {
        BlankBack(LineCharCells[LineChars]);
        return;
    }
    // A mark: its character is drawn again with the marks left.
    int base = LineChars;
    size_t from = line.Length;
    while (base > 0 && LineCharCells[base] == 0) {
        --base;
        from -= LineCharBytes[base];
    }
    if (LineCharCells[base] == 0) return;
    BlankBack(LineCharCells[base]);
    WriteText(std::string_view(line.Text + from, line.Length - from));
}

void EraseAll(TextString& line) {
    int cells = 0;
    for (int i = 0; i < LineChars; ++i) cells += LineCharCells[i];
    BlankBack(cells);
    LineChars = 0;
    Clear(line);
}

// One character of n bytes, kept and echoed when it fits.
void KeepCharacter(TextString& line, int max, const uint8_t* bytes, int n) {
    if (line.Length + n > max) return;
    std::string_view text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    Append(line, text);
    LineCharBytes[LineChars] = static_cast<uint8_t>(n);
    LineCharCells[LineChars++] = static_cast<uint8_t>(TextWidth(text));
    WriteText(text);
}

// The bytes of a character begun but not finished stand alone, each as
// the console shows it: one cell.
void TakeEach(TextString& line, int max, const uint8_t* bytes, int n) {
    for (int i = 0; i < n; ++i) KeepCharacter(line, max, bytes + i, 1);
}

int Utf8Length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

}  // namespace

void ReadLine(TextString& line, int max) {
    Clear(line);
    if (ConsoleIoHeld()) return;
    if (max > TextMax) max = TextMax;
    LineChars = 0;
    uint8_t pending[4];
    int pendingLength = 0, pendingNeed = 0;
    for (;;) {
        Keystroke key = TakeKeystroke();
        uint8_t c = key.CharCode;
        if (pendingLength > 0) {
            if (!Extended(key) && (c & 0xC0) == 0x80) {
                pending[pendingLength++] = c;
                if (pendingLength < pendingNeed) continue;
                // Bytes that the console would not show as one character
                // are kept as it shows them, one cell each.
                char32_t glyph;
                if (DecodeGlyph(pending, static_cast<size_t>(pendingLength), glyph) == pendingLength)
                    KeepCharacter(line, max, pending, pendingLength);
                else
                    TakeEach(line, max, pending, pendingLength);
                pendingLength = 0;
                continue;
            }
            TakeEach(line, max, pending, pendingLength);
            pendingLength = 0;
        }
        if (Extended(key)) continue;
        if (c == 13) {
            EndLine();
            return;
        }
        if (c == 8) {
            EraseLast(line);
        } else if (c == 27) {
            EraseAll(line);
        } else if (c >= 32 && c <= 126) {
            KeepCharacter(line, max, &c, 1);
        } else if (c >= 0x80) {
            pendingNeed = Utf8Length(c);
            if (pendingNeed == 1) {
                KeepCharacter(line, max, &c, 1);
            } else {
                pending[0] = c;
                pendingLength = 1;
            }
        }
    }
}

void DropTypedAhead() {
    // Only keys read raw are typed ahead; a pipe's bytes and a line-mode
    // terminal's lines are a script's or the shell's.
    if (!ConsoleInUse().RawKeys) return;
    while (KeyWaiting()) ReadKey();
}

void KeyboardOnBreak(void (*interrupt)(), void (*inputEnd)()) {
    InterruptEnd = interrupt;
    InputEnd = inputEnd;
}

void KeyboardUseClock(int64_t (*clock)()) {
    MakeReady();
    Decoder.Clock = clock ? clock : MonotonicMs;
}

void DelayMs(int ms) {
    // The clock counts whole milliseconds: one more makes sure that at
    // least ms have passed, however far into its first millisecond it began.
    int64_t end = MonotonicMs() + ms + 1;
    for (;;) {
        int64_t left = end - MonotonicMs();
        if (left <= 0) break;
        Pump(left < WaitRoundMs ? static_cast<int>(left) : WaitRoundMs);
    }
    ConsoleRefresh();
}
