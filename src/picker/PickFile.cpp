#include "picker/PickFile.h"

#include "mouse/MouseServices.h"
#include "picker/Catalogue.h"
#include "picker/GridCursor.h"
#include "picker/KeyCodes.h"
#include "platform/FailureLine.h"
#include "platform/terminal/Console.h"
#include "platform/terminal/Keyboard.h"
#include "platform/RunEnd.h"
#include "platform/ParseInteger.h"
#include "platform/terminal/TextGlyphs.h"

namespace {

constexpr int PageSize = 60;
// Text in a cell stops one column short of the next cell, so a click on
// any shown character lands in its own entry.
constexpr int CellTextWidth = CellWidth - 1;
// A header longer than this would wrap, and push the page's rows down.
constexpr int HeaderWidth = ScreenColumns - 1;
constexpr std::string_view ClipMark = "\u2026";  // an ellipsis, one cell wide

constexpr std::string_view DirectoryTitle = "           Directory Of ";
constexpr std::string_view NoFilesTitle = "No Files Match ";

// A name too wide for its place keeps its beginning, with the mark; a
// wide character that would be cut is left out whole.
void WriteClipped(std::string_view text, size_t width) {
    if (TextWidth(text) <= width) {
        WriteText(text);
        return;
    }
    WriteText(text.substr(0, FittingStart(text, width - 1)));
    WriteText(ClipMark);
}

// A path too wide keeps its end, where the directory's own name stands.
void WriteClippedTail(std::string_view text, size_t width) {
    if (TextWidth(text) <= width) {
        WriteText(text);
        return;
    }
    WriteText(ClipMark);
    WriteText(text.substr(FittingEnd(text, width - 1)));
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
        GotoCell((k - 1) % GridColumns * CellWidth + 1, (k - 1) / GridColumns + 2);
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

void WaitWithMouse(int16_t& column, int16_t& row, uint16_t& click) {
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

// Returns when a key waits or a button is down; click: the buttons held,
// 0 for a key. column and row: the pointer's cell of the click. The
// terminal reports clicks only meanwhile: a run killed during a
// conversion leaves none turned on.
void WaitKeyOrClick(int16_t& column, int16_t& row, uint16_t& click) {
    click = static_cast<uint16_t>(MouseReset());
    if (click == 0) {
        while (!KeyWaiting()) {
        }
        return;
    }
    WaitWithMouse(column, row, click);
    MouseDisable();
}

// What one call of the picker keeps from page to page.
struct PickerPage {
    int Number = 0;
    int Base = 0;       // the entries of the pages before this one
    int Entries = 0;    // the entries shown on this one
    int Last = 0;
    bool HavePrevious = false;  // a directory was typed in this call
    int16_t Column = 10;        // the pointer's cell for a click
    int16_t Row = 1;
};

enum class Step { Again, Chosen, Leave };

MaskString Mask;
PathString PrevSearchPath;
PathString SavedDir;
TextString Line;

// The command line's target as the user gave it, before a "/" was put
// after it.
std::string_view AsGiven(const PathString& directory) {
    std::string_view typed = View(directory);
    if (typed.size() > 1 && typed.back() == '/') typed.remove_suffix(1);
    return typed;
}

// Scans the directory unless its catalogue is still valid. False when the
// picker must give up: the first directory of the call was not found.
bool ListDirectory(PathString& directory, bool& listed, const PickerPage& page) {
    if (!listed) {
        if (ScanDirectory(directory, View(Mask)) == ScanOutcome::PathNotFound) {
            WriteText("Path Not Found ");
            EndLine();
            CheckIo();
            // The screen is cleared next: only a person at a full-screen
            // terminal can read the message meanwhile. The line for stderr
            // waits for the end of the run, past every clear.
            if (ConsoleInUse().Kind == ConsoleKind::Terminal) DelayMs(1500);
            // A typed directory brings the listing before it back: the run
            // goes on and may end well, so only the screen says so.
            if (!page.HavePrevious) {
                NoteFailure(AsGiven(directory), HostReason(Catalogue.NoDirectoryError));
                return false;
            }
            // The entries of the listing before are still there.
            Assign(Catalogue.SearchPath, PrevSearchPath);
            Assign(directory, SavedDir);
        }
        SortCatalogue();
    }
    listed = true;
    return true;
}

void DrawPage(PickerPage& page) {
    MouseHide();
    ClearScreen();
    int count = Catalogue.Count;
    page.Last = count >= 1 ? (count - 1) / PageSize : 0;
    page.Base = page.Number * PageSize;
    page.Entries = page.Number == page.Last ? count - page.Base : PageSize;
    if (count > 0) {
        DrawEntries(page.Base, page.Entries);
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
    if (page.Number < page.Last) {
        WriteText("                                                ");
        WriteText("{pg down} FOR MORE");
        EndLine();
        CheckIo();
    }
    WriteText("FILENUMBER (OR NEW DIRECTORY) ?");
    CheckIo();
}

// Only a click on a cell of this page's entries chooses; the header, the
// prompt and empty cells choose nothing (0).
int64_t EntryAtClick(const PickerPage& page) {
    int place = page.Column / CellWidth + 1 + GridColumns * (page.Row - 2);
    if (page.Column / CellWidth < GridColumns && place >= 1 && place <= page.Entries) return page.Base + place;
    return 0;
}

// A number picks its entry; anything else names another directory.
Step TakeTypedLine(PickerPage& page, PathString& directory, bool& listed, int64_t& chosen) {
    ReadLine(Line, TextMax);
    if (IsEmpty(Line)) return Step::Again;
    ParsedInteger number = ParseInteger(View(Line));
    if (number.ErrorPosition == 0 && number.Value != 0) {
        chosen = number.Value;
        return Step::Chosen;
    }
    listed = false;
    page.Number = 0;
    Assign(SavedDir, directory);
    Assign(PrevSearchPath, Catalogue.SearchPath);
    page.HavePrevious = true;
    Assign(directory, Line);
    return Step::Again;
}

Step ActOnKey(PickerPage& page, PathString& directory, bool& listed, int64_t& chosen) {
    uint8_t code = PeekKey();
    if (code == KeyEsc) return Step::Leave;
    // A page key is taken here: keys from a pipe are not dropped at the
    // next pass, and one left waiting would turn the page for ever.
    if (code == KeyPgDn || code == KeyPgUp) ReadKeystroke();
    if (code == KeyPgDn) {
        if (page.Number < page.Last) ++page.Number;
        return Step::Again;
    }
    if (code == KeyPgUp) {
        if (page.Number > 0) --page.Number;
        return Step::Again;
    }
    if (code == KeyUp || code == KeyDown || code == KeyLeft || code == KeyRight) {
        GridSelect(page.Column, page.Row, static_cast<int16_t>(page.Entries));
        if (page.Row == GridCancelled) return Step::Again;
        chosen = page.Base + page.Column / CellWidth + 1 + GridColumns * (page.Row - 1);
        return Step::Chosen;
    }
    return TakeTypedLine(page, directory, listed, chosen);
}

}  // namespace

void PickFile(NameString& name, PathString& directory, std::string_view mask, int64_t& size, bool& listed) {
    Assign(Mask, mask);
    PickerPage page;
    for (;;) {
        SetTextBackground(1);
        SetTextColor(3);
        ClearScreen();
        DropTypedAhead();
        if (!ListDirectory(directory, listed, page)) break;
        DrawPage(page);

        uint16_t click = 0;
        WaitKeyOrClick(page.Column, page.Row, click);
        int64_t chosen = 0;
        Step step = Step::Chosen;
        if (click != 0) chosen = EntryAtClick(page);
        else step = ActOnKey(page, directory, listed, chosen);
        if (step == Step::Leave) break;
        if (step == Step::Chosen && chosen >= 1 && chosen <= Catalogue.Count) {
            Assign(name, Catalogue.Names[chosen]);
            size = Catalogue.Sizes[chosen];
            return;
        }
    }
    Clear(name);
}
