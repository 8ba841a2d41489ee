// A second real terminal for end-to-end tests: xterm on an X server of its
// own (Xvfb), driven by xdotool with real X key and pointer events, so that
// xterm itself turns a click into a mouse report.
//
// Each XtermTerminal starts its own Xvfb, which picks a free display number
// and says which, so tests can run in parallel and never meet a user's
// display. xterm has no capture command: its print action, bound to the
// Print key, writes the screen with every cell's colours into a file of the
// scratch directory; xterm's log of what it receives shows the modes the
// program set. As in TmuxTerminal, the program runs under the harness's
// shell script (TerminalHarness.h), which records the terminal's modes
// before and after it, its process id and its exit status; once the
// program has ended the script collects what is typed, so a test can see
// what xterm sends to the shell after the program.
#pragma once

#include "support/TerminalHarness.h"

#include <functional>
#include <string>
#include <vector>

struct XtermCell {
    std::string Text = " ";  // one character, UTF-8
    int Foreground = -1;     // 0 to 15, -1 for the terminal's own
    int Background = -1;
};

struct XtermScreen {
    std::vector<std::vector<XtermCell>> Cells;  // a row of cells per line

    int Rows() const { return static_cast<int>(Cells.size()); }
    // Row row (from 1) as text, trailing blanks cut; "" past the end.
    std::string Row(int row) const;
    // The rows as text, joined by '\n'.
    std::string Text() const;
    // The cell at column, row (from 1); a blank of the terminal's own
    // colours past a row's printed end.
    XtermCell At(int column, int row) const;
};

struct XtermColour {
    int Red = -1, Green = -1, Blue = -1;  // 0 to 255; -1: no screenshot
};

struct XtermOptions {
    int Columns = 80;
    int Rows = 25;
    std::vector<std::string> Environment;  // NAME=value, added for the program
    std::string WorkingDirectory;          // empty: the scratch directory
};

class XtermTerminal : public TerminalHarness {
public:
    // What this machine lacks to run one, "" when nothing.
    static std::string Missing();

    XtermTerminal() = default;
    ~XtermTerminal();  // ends xterm, the program and Xvfb, then the scratch directory goes

    // Starts the X server, then xterm with argv (program and arguments);
    // waits until the window has the keyboard focus and the program's
    // process exists. False, with Failure() saying why, when it could not.
    bool Start(const std::vector<std::string>& argv, const XtermOptions& options = {});
    const std::string& Failure() const { return Why; }

    // X key names, pressed and released in turn: "Up", "Return", "Escape",
    // "Next" (PgDn). Print is the harness's own and never reaches the program.
    void Keys(const std::vector<std::string>& keys);
    // Text typed key by key, as it is.
    void Type(const std::string& text);
    // Moves the pointer to the middle of a cell (from 1) and presses and
    // lets go button: 1 left, 2 middle, 3 right, 4 and 5 the wheel.
    void Click(int column, int row, int button = 1);
    // Sizes the window in cells, as a user dragging its corner would; waits
    // until the program's terminal has that size.
    bool Resize(int columns, int rows);

    // The screen as xterm holds it now; no rows when it could not be read.
    XtermScreen Screen();
    std::string Capture() { return Screen().Text(); }
    // Reads the screen until the test accepts it or the time runs out.
    bool WaitFor(const std::function<bool(const XtermScreen& screen)>& accept, int timeoutMs = 5000);
    bool WaitForText(const std::string& text, int timeoutMs = 5000);

    // The bytes the program has written to the terminal, as xterm logged
    // them on their way in.
    std::string Output() const;
    // Waits until the program's latest word to xterm on mouse reports
    // (?1000) turns them on, or off. The program turns them on only once
    // its first page is up: a click before that is xterm's own (a
    // selection) and never reaches the program.
    bool WaitMouseReporting(bool on = true, int timeoutMs = 5000);

    // The colour on the display at the middle of a cell (from 1), from a
    // screenshot of the window.
    XtermColour Pixel(int column, int row);

    // What was typed into the shell script after the program ended, once
    // a whole line is there (or the time ran out).
    std::string TypedAfterExit(int timeoutMs = 5000) const;

private:
    int XClient(const std::vector<std::string>& arguments, std::string* output = nullptr);
    bool StartServer();
    void Stop();

    std::string Why;
    std::string Display;  // ":N"
    std::string Window;   // the xterm window's id
    int ServerPid = -1;
    int XtermPid = -1;
    int CellWidth = 0, CellHeight = 0;
};
