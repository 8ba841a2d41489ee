// A one-line meter for a long pass: the name, how far, how fast, how long
// still. It is drawn on the terminal only, never into the screen memory,
// and taken away before anything else reaches the terminal again: on the
// cursor's line before the screen is taken over (the cells cleared), on
// the bottom row of the screen after (the cells shown again as the
// renderer last sent them). A run that leaves the terminal alone has it on
// standard error's line.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int MeterDelayMs = 500;     // a pass shorter than this shows nothing
constexpr int MeterIntervalMs = 100;  // at most ten drawings a second

// The console has taken the screen over, or not (at its start): the meter
// stands on the bottom row the renderer last drew, or on the cursor's line.
void MeterScreenTakenOver(bool takenOver);
// A pass begins its chunks: its input's name and its size at open (0 or
// less: not known). Call only when MeterAllowed().
void MeterStart(std::string_view name, int64_t total);
// count more bytes done; one clock reading, and a drawing when one is due.
void MeterTick(int64_t count);
// The pass is over, or the console is about to write: the meter goes.
void MeterEnd();
// The meter goes now, if it shows. For the ends that never come back
// through the console (signals, a stop): safe in a signal handler.
void MeterTakeAway();

// A batch of files: one meter for all of them, shown half a second after
// the batch began. While it lasts, each MeterStart is its next file's and
// MeterEnd leaves the meter up for the next file; the line begins with the
// files done of all ("3/10 "). MeterBatchEnd takes it away.
void MeterBatchStart(int files);
void MeterBatchDone(int done);
void MeterBatchEnd();

// The meter's line for width cells: the name (control bytes and invalid
// UTF-8 as glyphs, clipped from the front with "…"), the percentage of
// total (at most 99%: the meter is gone at the end), done and total in
// binary units, the rate and the time left; the figures right-aligned.
// The name's cells are its characters' widths (TextGlyphs.h). Writes
// UTF-8 into out (room for width * 8 bytes: a mark may join each cell's
// character) and returns its length.
int FormatMeterLine(std::string_view name, int64_t done, int64_t total, int64_t elapsedMs, int width, char* out);
// Room for any meter line on the screen.
constexpr int MeterLineRoom = 80 * 8;
// A batch's line: "done/files " and then FormatMeterLine's for the rest.
int FormatBatchMeterLine(int doneFiles, int files, std::string_view name, int64_t done, int64_t total,
                         int64_t elapsedMs, int width, char* out);
// "1023 B", "1.0 KiB", "12.3 MiB": tenths cut, never rounded up.
int FormatBinarySize(int64_t bytes, char* out);
