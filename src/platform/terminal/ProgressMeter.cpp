#include "platform/terminal/ProgressMeter.h"

#include "platform/ShortString.h"
#include "platform/SignalHold.h"
#include "platform/terminal/Screen.h"
#include "platform/terminal/ScreenRenderer.h"
#include "platform/terminal/TerminalSession.h"
#include "platform/terminal/TextGlyphs.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// Not zero-terminated: NameLength says how much of it counts.
char Name[PathMax];
size_t NameLength = 0;
int64_t Total = 0;
int64_t Done = 0;
int64_t StartMs = 0;
int64_t NextDrawMs = 0;
bool Active = false;
bool BottomRow = false;  // the console has taken the screen over
int BatchFiles = 0;      // a batch's files; 0 when no batch runs
int BatchDone = 0;

// What takes the meter away again, made before it is drawn, so that a
// signal handler has only to write it.
volatile sig_atomic_t Showing = 0;
char Erase[4096];
size_t EraseLength = 0;
int EraseRow = -1;  // the screen row Erase shows again; 0: the cursor's line

char Out[sizeof Erase + MeterLineRoom + 64];

// Appends to a buffer that the caller has made large enough; nothing is zero-terminated, so Length
// alone marks the end.
struct Text {
    char* Data;
    int Length = 0;
    void Add(const char* text, int n) {
        std::memcpy(Data + Length, text, static_cast<size_t>(n));
        Length += n;
    }
    void Add(const char* text) { Add(text, static_cast<int>(std::strlen(text))); }
    void Spaces(int n) {
        for (; n > 0; --n) Data[Length++] = ' ';
    }
};

// The name's glyphs, each as the safe character it shows as. Marks take
// no cell: no more of them than cells are kept, so the line's bytes stay
// within MeterLineRoom.
void AddGlyphs(Text& out, std::string_view name, int cells) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(name.data());
    size_t n = name.size();
    int marks = cells;
    while (n > 0) {
        char32_t glyph;
        int used = DecodeGlyph(p, n, glyph);
        p += used;
        n -= static_cast<size_t>(used);
        if (GlyphWidth(glyph) == 0 && marks-- <= 0) continue;
        out.Length += EncodeUtf8(glyph, out.Data + out.Length);
    }
}

// Under an hour the hours are left out: 3599 gives "59:59 left", 3600 gives "1:00:00 left".
int FormatTimeLeft(int64_t seconds, char* out) {
    long long s = seconds;
    if (s < 3600) return std::snprintf(out, 32, "%lld:%02lld left", s / 60, s % 60);
    return std::snprintf(out, 32, "%lld:%02lld:%02lld left", s / 3600, s / 60 % 60, s % 60);
}

void Draw(int64_t now) {
    int row = 0;
    int width;
    if (BottomRow) {
        row = RendererShownRows();
        width = RendererShownColumns();
        if (row == 0) return;
    } else {
        int columns = ScreenColumns, rows = ScreenRows;
        if (!AsideSize(columns, rows) || columns > ScreenColumns) columns = ScreenColumns;
        // Short of the last column: a line that reached it could wrap. And
        // short of two more, where the terminal echoes Ctrl-C as "^C": a
        // line that wrapped there would leave the meter above the line
        // its erase clears.
        width = columns - 3;
    }
    if (width < 1) return;
    char line[MeterLineRoom];
    std::string_view name(Name, NameLength);
    int lineLength = BatchFiles > 0 ? FormatBatchMeterLine(BatchDone, BatchFiles, name, Done, Total, now - StartMs, width, line)
                                    : FormatMeterLine(name, Done, Total, now - StartMs, width, line);
    Text out{Out};
    HoldSignals();
    if (row != 0) {
        if (EraseRow != row) {
            EraseLength = RendererRowBytes(row, Erase, sizeof Erase);
            EraseRow = row;
        }
        char move[24];
        out.Add(move, std::snprintf(move, sizeof move, "\x1b[?25l\x1b[%d;1H\x1b[0;7m", row));
        out.Add(line, lineLength);
        out.Add("\x1b[0m");
        out.Length += static_cast<int>(RendererCursorBytes(Out + out.Length, sizeof Out - static_cast<size_t>(out.Length)));
    } else {
        if (EraseRow != 0) {
            std::memcpy(Erase, "\r\x1b[K", 4);
            EraseLength = 4;
            EraseRow = 0;
        }
        out.Add("\r");
        out.Add(line, lineLength);
        out.Add("\x1b[K");
    }
    AsideWrite(Out, static_cast<size_t>(out.Length));
    Showing = 1;
    ReleaseSignals();
}

}  // namespace

// Picks the largest unit that leaves a whole part of at least 1; a negative size counts as 0. k
// stops at 6 because a further step would shift a 64-bit value by 70.
int FormatBinarySize(int64_t bytes, char* out) {
    static const char* const Units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    uint64_t value = bytes < 0 ? 0 : static_cast<uint64_t>(bytes);
    int k = 0;
    while (k < 6 && (value >> (10 * (k + 1))) != 0) ++k;
    if (k == 0) return std::snprintf(out, 24, "%llu B", static_cast<unsigned long long>(value));
    int shift = 10 * k;
    uint64_t whole = value >> shift;
    // Cut off, not rounded: 1536 leaves 512 over 1 KiB, 512 * 10 >> 10 is 5, so "1.5 KiB"; 2047
    // gives "1.9 KiB".
    uint64_t tenths = ((value & ((uint64_t{1} << shift) - 1)) * 10) >> shift;
    return std::snprintf(out, 24, "%llu.%llu %s", static_cast<unsigned long long>(whole),
                         static_cast<unsigned long long>(tenths), Units[k]);
}

namespace {

// Each figure in a field of its own width, right-aligned, so the columns
// stay where they are from update to update and from file to file.
constexpr int PercentWidth = 3;  // "99%"
constexpr int SizeWidth = 9;     // "999.9 MiB"
constexpr int LeftWidth = 10;    // "59:59 left"

void AddField(Text& t, const char* field, int n, int width) {
    t.Spaces(width - n);
    t.Add(field, n);
}

}  // namespace

int FormatMeterLine(std::string_view name, int64_t done, int64_t total, int64_t elapsedMs, int width, char* out) {
    if (done < 0) done = 0;
    // The figures, each after two blanks.
    char tail[160];
    Text t{tail};
    char field[40];
    int64_t rate = elapsedMs > 0 ? done / elapsedMs * 1000 + done % elapsedMs * 1000 / elapsedMs : 0;
    if (total > 0) {
        // A file that grew past its size at open is not done until its end.
        int percent = done >= total ? 99 : static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(total));
        if (percent > 99) percent = 99;
        t.Add("  ");
        AddField(t, field, std::snprintf(field, sizeof field, "%d%%", percent), PercentWidth);
    }
    t.Add("  ");
    AddField(t, field, FormatBinarySize(done, field), SizeWidth);
    if (total > 0) {
        t.Add(" / ");
        AddField(t, field, FormatBinarySize(total, field), SizeWidth);
    }
    t.Add("  ");
    AddField(t, field, FormatBinarySize(rate, field), SizeWidth);
    t.Add("/s");
    if (total > 0) {
        // Unknown yet, or none: its place stays.
        t.Add("  ");
        int n = total > done && rate > 0 ? FormatTimeLeft((total - done + rate - 1) / rate, field) : 0;
        AddField(t, field, n, LeftWidth);
    }

    Text line{out};
    int room = width - t.Length;  // the cells for the name
    if (room >= 1) {
        int cells = static_cast<int>(TextWidth(name));
        if (cells <= room) {
            AddGlyphs(line, name, cells);
            line.Spaces(room - cells);
        } else {
            // A wide character cut at the front leaves a cell blank.
            std::string_view end = name.substr(FittingEnd(name, static_cast<size_t>(room - 1)));
            line.Add("\u2026");
            int endCells = static_cast<int>(TextWidth(end));
            AddGlyphs(line, end, endCells);
            line.Spaces(room - 1 - endCells);
        }
        line.Add(tail, t.Length);
    } else {
        // Too narrow for a name: the figures, as many as fit.
        int take = t.Length - 2 < width ? t.Length - 2 : width;
        line.Add(tail + 2, take);
        line.Spaces(width - take);
    }
    return line.Length;
}

int FormatBatchMeterLine(int doneFiles, int files, std::string_view name, int64_t done, int64_t total,
                         int64_t elapsedMs, int width, char* out) {
    char head[32];
    // The count as wide as the batch's: "  3/120 ".
    int digits = std::snprintf(head, sizeof head, "%d", files);
    int n = std::snprintf(head, sizeof head, "%*d/%d ", digits, doneFiles, files);
    // Too narrow for more than the count: as much of it as fits.
    if (n >= width) {
        std::memcpy(out, head, static_cast<size_t>(width));
        return width;
    }
    std::memcpy(out, head, static_cast<size_t>(n));
    return n + FormatMeterLine(name, done, total, elapsedMs, width - n, out + n);
}

void MeterScreenTakenOver(bool takenOver) { BottomRow = takenOver; }

// Comes before the batch's first MeterStart, which otherwise sets a delay and an EraseRow of its
// own.
void MeterBatchStart(int files) {
    BatchFiles = files;
    BatchDone = 0;
    NextDrawMs = MonotonicMs() + MeterDelayMs;
    EraseRow = -1;
}

void MeterBatchDone(int done) { BatchDone = done; }

void MeterBatchEnd() {
    // Cleared first, since MeterEnd leaves the line standing while a batch runs.
    BatchFiles = 0;
    MeterEnd();
}

void MeterStart(std::string_view name, int64_t total) {
    // Only the end of a name can show.
    if (name.size() > sizeof Name) name.remove_prefix(name.size() - sizeof Name);
    // Copied, so the caller's name need not outlive the call.
    std::memcpy(Name, name.data(), name.size());
    NameLength = name.size();
    Total = total;
    Done = 0;
    // Set for each file, in a batch too, so the rate and the time left are those of the current
    // file.
    StartMs = MonotonicMs();
    Active = true;
    // A batch's next file: the meter's delay runs from the batch's start.
    if (BatchFiles > 0) return;
    NextDrawMs = StartMs + MeterDelayMs;
    EraseRow = -1;
}

void MeterTick(int64_t count) {
    Done += count;
    if (!Active) return;
    int64_t now = MonotonicMs();
    if (now < NextDrawMs) return;
    // Counted from this draw, not from the time it was due, so a late tick is not followed by a
    // burst of draws.
    NextDrawMs = now + MeterIntervalMs;
    Draw(now);
}

// Between a batch's files the line stays up, and the next file's draws go over it.
void MeterEnd() {
    Active = false;
    if (!Showing || BatchFiles > 0) return;
    HoldSignals();
    MeterTakeAway();
    ReleaseSignals();
}

// Holds no signals itself; MeterEnd does that around it. Once Showing is 0 a second call writes
// nothing, and Erase stays valid for a later draw.
void MeterTakeAway() {
    if (!Showing) return;
    AsideWrite(Erase, EraseLength);
    Showing = 0;
}
