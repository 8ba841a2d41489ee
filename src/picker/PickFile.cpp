#include "picker/PickFile.h"

#include "mouse/MouseServices.h"
#include "picker/Catalogue.h"
#include "picker/GridCursor.h"
#include "picker/KeyCodes.h"
#include "platform/terminal/Console.h"
#include "platform/terminal/Keyboard.h"
#include "platform/ParseInteger.h"
#include "platform/terminal/TextGlyphs.h"

namespace {

constexpr int PageSize = 60;
constexpr int CellWidth = 20;
// Text in a cell stops one column short of the next cell, so a click on
// any shown character lands in its own entry.
constexpr int CellTextWidth = CellWidth - 1;
// A header longer than this would wrap, and push the page's rows down.
constexpr int HeaderWidth = ScreenColumns - 1;
constexpr std::string_view ClipMark = "\u2026";  // an ellipsis, one cell wide

constexpr std::string_view DirectoryTitle = "           Directory Of ";
constexpr std::string_view NoFilesTitle = "No Files Match ";

// Where the n-th shown character of text begins, counted from 0.
size_t GlyphOffset(std::string_view text, size_t n) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t at = 0;
    for (size_t i = 0; i < n && at < text.size(); ++i) {
        char32_t glyph;
        at += static_cast<size_t>(DecodeGlyph(p + at, text.size() - at, glyph));
    }
    return at;
}

size_t GlyphCount(std::string_view text) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t count = 0;
    for (size_t at = 0; at < text.size(); ++count) {
        char32_t glyph;
        at += static_cast<size_t>(DecodeGlyph(p + at, text.size() - at, glyph));
    }
    return count;
}

// A name too wide for its place keeps its beginning, with the mark.
void WriteClipped(std::string_view text, size_t width) {
    if (GlyphCount(text) <= width) {
        WriteText(text);
        return;
    }
    WriteText(text.substr(0, GlyphOffset(text, width - 1)));
    WriteText(ClipMark);
}

// A path too wide keeps its end, where the directory's own name stands.
void WriteClippedTail(std::string_view text, size_t width) {
    size_t count = GlyphCount(text);
    if (count <= width) {
        WriteText(text);
        return;
    }
    WriteText(ClipMark);
    WriteText(text.substr(GlyphOffset(text, count - (width - 1))));
}

size_t DigitCount(int n) {
    size_t digits = 1;
    for (; n >= 10; n /= 10) ++digits;
    return digits;
}

void DrawEntries(int pageBase, int pageEntries) {
    GotoCell(1, 1);
    WriteText(DirectoryTitle);
    WriteClippedTail(View(Catalogue.SearchPath), HeaderWidth - DirectoryTitle.size());
    EndLine();
    CheckIo();
    for (int k = 1; k <= pageEntries; ++k) {
        int entry = pageBase + k;
        GotoCell((k - 1) % 4 * CellWidth + 1, (k - 1) / 4 + 2);
        WriteNumber(entry);
        WriteChar(' ');
        WriteClipped(View(Catalogue.Names[entry]), CellTextWidth - DigitCount(entry) - 1);
        CheckIo();
    }
}

// The code of the waiting keystroke, which stays waiting: the separate
// cursor and page keys as 80h plus the scan code.
uint8_t PeekKey() {
    Keystroke key{};
    if (!PeekKeystroke(key)) return 0;
    if (key.CharCode == 0xE0 && key.ScanCode != 0) return static_cast<uint8_t>(0x80 + key.ScanCode);
    return key.CharCode;
}

// Returns when a key waits or a button is down; click: the buttons held,
// 0 for a key. column and row: the pointer's cell of the click.
void WaitKeyOrClick(int16_t& column, int16_t& row, uint16_t& click) {
    click = static_cast<uint16_t>(MouseReset());
    if (click == 0) {
        while (!KeyWaiting()) {
        }
        return;
    }
    // A button still down from before the reset clicks the cell the pair held.
    MouseMoveTo(column, row);
    MouseShow();
    click = MouseState(column, row);
    MouseLimits(1, 1, 79, 25);
    MouseRatio(3, 1);
    MouseMoveTo(10, 1);
    for (;;) {
        if (KeyWaiting()) return;
        if (click != 0) return;
        click = MouseState(column, row);
    }
}

}  // namespace

void PickFile(NameString& name, PathString& directory, std::string_view mask, int64_t& size, bool& listed) {
    static MaskString Mask;
    static PathString PrevSearchPath;
    static PathString SavedDir;
    static TextString Line;
    Assign(Mask, mask);
    bool havePrevious = false;  // no directory typed yet in this call
    int page = 0;
    int16_t column = 10, row = 1;
    for (;;) {
        SetTextBackground(1);
        SetTextColor(3);
        ClearScreen();
        while (KeyWaiting()) ReadKey();
        if (!listed) {
            if (ScanDirectory(directory, View(Mask)) == ScanOutcome::PathNotFound) {
                WriteText("Path Not Found ");
                EndLine();
                CheckIo();
                DelayMs(1500);
                if (!havePrevious) {
                    Clear(name);
                    return;
                }
                // The entries of the listing before are still there.
                Assign(Catalogue.SearchPath, PrevSearchPath);
                Assign(directory, SavedDir);
            }
            SortCatalogue();
        }
        listed = true;
        MouseHide();
        ClearScreen();
        int count = Catalogue.Count;
        int lastPage = count >= 1 ? (count - 1) / PageSize : 0;
        int pageBase = page * PageSize;
        int pageEntries = page == lastPage ? count - pageBase : PageSize;
        if (count > 0) {
            DrawEntries(pageBase, pageEntries);
        } else {
            WriteText(NoFilesTitle);
            WriteClippedTail(View(Catalogue.SearchPath), HeaderWidth - NoFilesTitle.size());
            EndLine();
            CheckIo();
        }
        MouseShow();
        EndLine();
        WriteText("<CURSOR UP> TO ENTER FILES LIST");
        EndLine();
        CheckIo();
        SetTextColor(4);
        if (page < lastPage) {
            WriteText("                                                ");
            WriteText("{pg down} FOR MORE");
            EndLine();
            CheckIo();
        }
        WriteText("FILENUMBER (OR NEW DIRECTORY) ?");
        CheckIo();

        uint16_t click = 0;
        WaitKeyOrClick(column, row, click);
        int64_t chosen = 0;  // no entry
        if (click != 0) {
            // Only a click on a cell of this page's entries chooses; the
            // header, the prompt and empty cells choose nothing.
            int place = column / CellWidth + 1 + 4 * (row - 2);
            if (column / CellWidth < 4 && place >= 1 && place <= pageEntries) chosen = pageBase + place;
        } else {
            uint8_t code = PeekKey();
            if (code == KeyEsc) {
                Clear(name);
                return;
            }
            if (code == KeyPgDn) {
                if (page < lastPage) ++page;
                continue;
            }
            if (code == KeyPgUp) {
                if (page > 0) --page;
                continue;
            }
            if (code == KeyUp || code == KeyDown || code == KeyLeft || code == KeyRight) {
                GridSelect(column, row, static_cast<int16_t>(pageEntries));
                if (row == GridCancelled) continue;
                chosen = pageBase + column / CellWidth + 1 + 4 * (row - 1);
            } else {
                ReadLine(Line, TextMax);
                if (IsEmpty(Line)) continue;
                ParsedInteger number = ParseInteger(View(Line));
                if (number.ErrorPosition == 0 && number.Value != 0) {
                    chosen = number.Value;
                } else {
                    // Anything that is not a number names another directory.
                    listed = false;
                    page = 0;
                    Assign(SavedDir, directory);
                    Assign(PrevSearchPath, Catalogue.SearchPath);
                    havePrevious = true;
                    Assign(directory, Line);
                    continue;
                }
            }
        }
        if (chosen >= 1 && chosen <= count) {
            Assign(name, Catalogue.Names[chosen]);
            size = Catalogue.Sizes[chosen];
            return;
        }
    }
}
