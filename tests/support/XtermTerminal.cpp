/*
 * Runs a program in xterm on a private Xvfb and lets a test act on it as a user would. Start
 * brings up the server, writes two shell scripts, launches xterm on them, then waits for the
 * window id, the focus and the program's process id, in that order. Later calls rest on what it
 * leaves: Display reaches the server, Window names the target, and the cell size turns columns and
 * rows into pixels. The screen, the output log and the text typed afterwards all come back through
 * files in the scratch directory.
 */
#include "XtermTerminal.h"

#include "support/Requirements.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// xterm's inner border, in pixels, set on its command line.
constexpr int Border = 2;
// Each stage of the start gets this limit for itself, so a slow Start can take longer than 20
// seconds in all.
constexpr int StartTimeoutMs = 20000;

// Applies one SGR sequence's parameters to the colours.
void ApplySgr(const std::string& parameters, int& foreground, int& background) {
    std::istringstream in(parameters);
    std::string item;
    // An empty parameter string yields no item at all, yet ESC [ m means a reset; this flag tells
    // that case apart.
    bool any = false;
    while (std::getline(in, item, ';')) {
        any = true;
        // An empty item counts as 0, so ";31" resets both colours and then sets foreground 1.
        int n = item.empty() ? 0 : std::atoi(item.c_str());
        // Bright colours follow the eight plain ones: 94 gives 94 - 90 + 8 = 12. A code that
        // matches no branch, such as 1 for bold, leaves both colours alone.
        if (n == 0) foreground = background = -1;
        else if (n >= 30 && n <= 37) foreground = n - 30;
        else if (n == 39) foreground = -1;
        else if (n >= 40 && n <= 47) background = n - 40;
        else if (n == 49) background = -1;
        else if (n >= 90 && n <= 97) foreground = n - 90 + 8;
        else if (n >= 100 && n <= 107) background = n - 100 + 8;
    }
    if (!any) foreground = background = -1;
}

// xterm's print of the screen with attributes: a line per row, each cell's
// character after the SGR sequence of its colours.
XtermScreen ParsePrint(const std::string& text) {
    XtermScreen screen;
    std::vector<XtermCell> row;
    // Kept outside the loop because colours carry on over a line end until an SGR sequence changes
    // them.
    int foreground = -1, background = -1;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            screen.Cells.push_back(row);
            row.clear();
            ++i;
        } else if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
            // Skips to the sequence's final byte, 0x40 to 0x7e. Only "m" has an effect; other
            // sequences are dropped. If the text ends first, i lands past its size and the loop
            // stops.
            size_t end = i + 2;
            while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e)) ++end;
            if (end < text.size() && text[end] == 'm') ApplySgr(text.substr(i + 2, end - i - 2), foreground, background);
            i = end + 1;
        } else if (c == 0x1b) {
            i += 3;  // ESC # 5, the line's width
        } else if (c < 0x20 || c == 0x7f) {
            ++i;
        } else {
            // The lead byte tells the length of the UTF-8 character: 0xE2 starts one of three
            // bytes, which together fill one cell.
            size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            row.push_back({text.substr(i, n), foreground, background});
            i += n;
        }
    }
    // Keeps a last row that has no newline; after a final newline no extra empty row is added.
    if (!row.empty()) screen.Cells.push_back(row);
    return screen;
}

// The caller must make sure that at + 3 lies inside data. Each byte goes through unsigned char
// because a signed char of 0xFF would spread its sign over the higher bits.
uint32_t Big32(const std::string& data, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(data[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(data[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(data[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(data[at + 3]));
}

// A mask's field scaled to 0 to 255.
int Channel(uint32_t pixel, uint32_t mask) {
    // Without this the loop below would never end, as a zero mask has no set bit to stop at.
    if (mask == 0) return -1;
    int shift = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    uint32_t value = (pixel >> shift) & mask;
    // The shifted mask is also the field's largest value. With mask 0xF800 the shift is 11 and the
    // mask becomes 31, so a field of 16 gives 16 * 255 / 31 = 131; an 8-bit field comes out
    // unchanged.
    return static_cast<int>(value * 255u / mask);
}

// One pixel of an XWD dump (a TrueColor ZPixmap, as Xvfb's 24-bit screen
// gives): the header's fields are big-endian, the pixels in its byte order.
XtermColour PixelOfDump(const std::string& dump, int x, int y) {
    XtermColour colour;
    // The header fields read below all end before byte 100, so this one size check covers them. A
    // dump of another version or pixel format gives the -1 colours.
    if (dump.size() < 100 || Big32(dump, 4) != 7 || Big32(dump, 8) != 2) return colour;
    uint32_t headerSize = Big32(dump, 0);
    uint32_t width = Big32(dump, 16), height = Big32(dump, 20);
    uint32_t byteOrder = Big32(dump, 28);
    uint32_t bitsPerPixel = Big32(dump, 44), bytesPerLine = Big32(dump, 48);
    uint32_t redMask = Big32(dump, 56), greenMask = Big32(dump, 60), blueMask = Big32(dump, 64);
    uint32_t colours = Big32(dump, 76);
    if (x < 0 || y < 0 || static_cast<uint32_t>(x) >= width || static_cast<uint32_t>(y) >= height) return colour;
    if (bitsPerPixel != 24 && bitsPerPixel != 32) return colour;
    size_t bytes = bitsPerPixel / 8;
    // The pixels follow the header and a colour table of 12-byte entries. Lines are bytesPerLine
    // apart, which may include padding: with 4-byte pixels, x = 5, y = 2 lies 2 * bytesPerLine +
    // 20 bytes into the pixels.
    size_t at = headerSize + static_cast<size_t>(colours) * 12 + static_cast<size_t>(y) * bytesPerLine +
                static_cast<size_t>(x) * bytes;
    if (at + bytes > dump.size()) return colour;
    // The bytes 10 20 30 (hex) become 0x302010 when the least significant comes first, else
    // 0x102030.
    uint32_t pixel = 0;
    for (size_t b = 0; b < bytes; ++b) {
        uint32_t byte = static_cast<unsigned char>(dump[at + b]);
        if (byteOrder == 0) pixel |= byte << (8 * b);  // least significant first
        else pixel = pixel << 8 | byte;
    }
    colour.Red = Channel(pixel, redMask);
    colour.Green = Channel(pixel, greenMask);
    colour.Blue = Channel(pixel, blueMask);
    return colour;
}

}  // namespace

std::string XtermScreen::Row(int row) const {
    if (row < 1 || row > Rows()) return "";
    std::string text;
    for (const XtermCell& cell : Cells[static_cast<size_t>(row - 1)]) text += cell.Text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Each row ends in a newline, the last one too.
std::string XtermScreen::Text() const {
    std::string text;
    for (int r = 1; r <= Rows(); ++r) text += Row(r) + "\n";
    return text;
}

XtermCell XtermScreen::At(int column, int row) const {
    if (row < 1 || row > Rows()) return {};
    const std::vector<XtermCell>& cells = Cells[static_cast<size_t>(row - 1)];
    if (column < 1 || column > static_cast<int>(cells.size())) return {};
    return cells[static_cast<size_t>(column - 1)];
}

std::string XtermTerminal::Missing() {
    std::string missing;
    for (const char* program : {"Xvfb", "xterm", "xdotool", "xwd"})
        if (!HaveTool(program)) missing += std::string(missing.empty() ? "" : ", ") + program;
    if (missing.empty()) return "";
    return missing + " not found (Debian packages xvfb, xterm, xdotool, x11-apps)";
}

XtermTerminal::~XtermTerminal() { Stop(); }

void XtermTerminal::Stop() {
    // xterm hangs up its terminal, which ends the script and the program.
    EndChild(XtermPid);
    // Start takes a positive XtermPid to mean that it has already run.
    XtermPid = -1;
    // The program descends from xterm and is no direct child of the test, so its end is awaited by
    // process id. The server goes last because xterm is its client.
    if (Pid > 0) WaitProcessGone(Pid, 5000);
    EndChild(ServerPid);
    ServerPid = -1;
}

// The private server's DISPLAY replaces the test's own, so keys and clicks cannot land on a user's
// screen. Callers take a result of 0 as success.
int XtermTerminal::XClient(const std::vector<std::string>& arguments, std::string* output) {
    return RunChild(arguments, EnvironmentWith({"DISPLAY"}, {"DISPLAY=" + Display}), output, Path("x-clients.log"));
}

bool XtermTerminal::StartServer() {
    // Xvfb takes the first free display number and writes it to this pipe
    // once it accepts clients.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp", "-noreset"};
    ServerPid = SpawnChild(argv, EnvironmentWith({}, {}), -1, Path("xvfb.log"), pipeFds[0]);
    // The test must give up its own copy of the write end: with it open, read would see no end of
    // file if Xvfb died, and the loop would run to its time limit.
    close(pipeFds[1]);
    std::string number;
    auto end = Clock::now() + std::chrono::milliseconds(StartTimeoutMs);
    while (ServerPid > 0 && number.find('\n') == std::string::npos) {
        // Worked out anew for each byte, so the limit covers the whole number.
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        pollfd p = {pipeFds[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) == 0) break;
        char c;
        ssize_t n = read(pipeFds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        number += c;
    }
    close(pipeFds[0]);
    // Only the newline shows that the number is complete; a lone "1" could be the start of "12".
    if (number.find('\n') == std::string::npos) {
        std::string log;
        ReadFileInto(Path("xvfb.log"), log);
        Why = "Xvfb did not start: " + log;
        return false;
    }
    Display = ":";
    Display += TrimmedEnd(number);
    return true;
}

bool XtermTerminal::Start(const std::vector<std::string>& argv, const XtermOptions& options) {
    // A Start that fails after xterm was launched leaves XtermPid set, so the same object cannot
    // be started again.
    if (XtermPid > 0 || argv.empty()) {
        Why = "started twice, or nothing to start";
        return false;
    }
    if (!StartServer()) return false;
    std::string d = ShellQuote(Dir);

    // xterm's home is the scratch directory, so no user's resources reach
    // it; the program gets the test's own.
    std::string program = "cd " + ShellQuote(options.WorkingDirectory.empty() ? Dir : options.WorkingDirectory) +
                          " || exit 126\n";
    // The shell notes its own process id and then uses exec, first for env and through it for the
    // program. No new process is made, so the id noted is the program's.
    program += Recorded("echo $$", "pid");
    program += "exec env -u CC_XTERM_DIR";
    const char* home = std::getenv("HOME");
    // When the test has no HOME, the variable is removed again rather than passed on as empty.
    program += home ? " HOME=" + ShellQuote(home) : std::string(" -u HOME");
    // The assignments must stand before argv, because env takes the first word without "=" as the
    // command.
    for (const std::string& e : options.Environment) program.append(" ").append(ShellQuote(e));
    for (const std::string& a : argv) program.append(" ").append(ShellQuote(a));
    program += "\n";
    WriteFileBytes(Path("program.sh"), program);

    std::string job = Recorded("echo \"$WINDOWID\"", "window");
    job += Recorded("tty", "tty");
    job += RunLines();
    // Reading on after the program also keeps xterm open: if the script ended, xterm would close
    // its window.
    job += "exec cat > " + d + "/typed\n";
    WriteFileBytes(Path("job.sh"), job);

    // A bitmap font (the server's own "fixed" is there without any font
    // package), no scroll-back, UTF-8 whatever the locale. The print
    // command finds the directory in the environment, so no path has to
    // pass through the resource syntax.
    std::string geometry = std::to_string(options.Columns) + "x" + std::to_string(options.Rows) + "+0+0";
    // The printer command writes screen.tmp and renames it when complete, so Screen never finds a
    // half-written file under the final name. "-e" has to come last, as xterm takes everything
    // after it as the command to run.
    std::vector<std::string> xterm = {
        "xterm", "-geometry", geometry, "-fn", "fixed", "-b", std::to_string(Border), "-sl", "0", "+sb", "-u8", "-ut",
        "-tn", "xterm", "-l", "-lf", Dir + "/output.log",
        "-xrm", "XTerm*renderFont: false",
        "-xrm", "XTerm*locale: false",
        "-xrm", "XTerm*cursorBlink: false",
        "-xrm", "XTerm*printAttributes: 2",
        "-xrm", "XTerm*printerAutoClose: true",
        "-xrm", "XTerm*printerCommand: cat > \"$CC_XTERM_DIR/screen.tmp\" && mv \"$CC_XTERM_DIR/screen.tmp\" \"$CC_XTERM_DIR/screen\"",
        "-xrm", "XTerm*VT100.translations: #override <Key>Print: print()",
        "-e", "sh", Dir + "/job.sh"};
    // XENVIRONMENT, XUSERFILESEARCHPATH and XAPPLRESDIR can name resource files outside the home
    // directory, so a new HOME alone would not keep those settings out.
    std::vector<std::string> env = EnvironmentWith(
        {"DISPLAY", "HOME", "XENVIRONMENT", "XUSERFILESEARCHPATH", "XAPPLRESDIR", "WINDOWID", "CC_XTERM_DIR"},
        {"DISPLAY=" + Display, "HOME=" + Dir, "CC_XTERM_DIR=" + Dir});
    XtermPid = SpawnChild(xterm, env, -1, Path("xterm.log"));
    if (XtermPid <= 0) {
        Why = "xterm did not start";
        return false;
    }
    auto fail = [&](const std::string& why) {
        std::string log;
        ReadFileInto(Path("xterm.log"), log);
        Why = why + (log.empty() ? "" : "; xterm says: " + log);
        return false;
    };
    if (!WaitForPath(Path("window"), StartTimeoutMs)) return fail("xterm's window did not appear");
    std::string window;
    ReadFileInto(Path("window"), window);
    Window = TrimmedEnd(window);
    if (Window.empty()) return fail("xterm gave no window id");

    // No window manager gives the focus: the keys go to the window once it
    // holds it. Until the window is mapped the request fails; try again.
    if (!WaitUntil([&] {
            std::string focus;
            // The result is ignored: only the window id that comes back from the next call proves
            // that the focus has arrived.
            XClient({"xdotool", "windowfocus", Window});
            return XClient({"xdotool", "getwindowfocus"}, &focus) == 0 && TrimmedEnd(focus) == Window;
        }, StartTimeoutMs, 20))
        return fail("xterm's window did not take the focus");
    std::string geometryText;
    XClient({"xdotool", "getwindowgeometry", "--shell", Window}, &geometryText);
    // Reads one NAME=value line of xdotool's answer. A missing name gives 0, which leads to a cell
    // size of 0 and so to the failure below.
    auto field = [&](const std::string& name) {
        size_t at = geometryText.find(name + "=");
        return at == std::string::npos ? 0 : std::atoi(geometryText.c_str() + at + name.size() + 1);
    };
    // The border lies on both sides: a window 484 pixels wide with 80 columns gives (484 - 4) / 80
    // = 6. Taken once, this size still holds after Resize, which changes the number of cells and
    // not the font.
    CellWidth = (field("WIDTH") - 2 * Border) / options.Columns;
    CellHeight = (field("HEIGHT") - 2 * Border) / options.Rows;
    if (CellWidth <= 0 || CellHeight <= 0) return fail("no geometry for xterm's window: " + geometryText);

    if (!TakePid(StartTimeoutMs)) return fail("the program did not start");
    return true;
}

void XtermTerminal::Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"xdotool", "key"};
    args.insert(args.end(), keys.begin(), keys.end());
    XClient(args);
}

// "--" ends xdotool's options, so text that begins with a dash is typed too.
void XtermTerminal::Type(const std::string& text) { XClient({"xdotool", "type", "--", text}); }

void XtermTerminal::Click(int column, int row, int button) {
    // One xdotool run: the server takes the move before the button.
    int x = Border + (column - 1) * CellWidth + CellWidth / 2;
    // Cells count from 1 and the half cell leads to the middle: column 3 at a width of 6 gives x =
    // 2 + 2 * 6 + 3 = 17.
    int y = Border + (row - 1) * CellHeight + CellHeight / 2;
    XClient({"xdotool", "mousemove", "--window", Window, std::to_string(x), std::to_string(y), "click",
             std::to_string(button)});
}

bool XtermTerminal::Resize(int columns, int rows) {
    // With --usehints the numbers are in xterm's own size steps, character cells, instead of
    // pixels.
    XClient({"xdotool", "windowsize", "--usehints", Window, std::to_string(columns), std::to_string(rows)});
    std::string tty;
    if (!ReadFileInto(Path("tty"), tty)) return false;
    tty = TrimmedEnd(tty);
    // xdotool may return before xterm has acted on the new size, so the terminal itself is asked
    // until it reports both numbers.
    return WaitUntil([&] {
        // O_NOCTTY keeps this terminal from becoming the test's own controlling terminal.
        int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        struct winsize size = {};
        bool got = fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) == 0;
        if (fd >= 0) close(fd);
        return got && size.ws_col == columns && size.ws_row == rows;
    }, 5000);
}

XtermScreen XtermTerminal::Screen() {
    std::string path = Path("screen");
    // The old print has to go first, or WaitForPath would find it at once and Screen would return
    // an earlier state.
    unlink(path.c_str());
    XClient({"xdotool", "key", "Print"});
    std::string text;
    if (!WaitForPath(path, 5000) || !ReadFileInto(path, text)) return {};
    return ParsePrint(text);
}

bool XtermTerminal::WaitFor(const std::function<bool(const XtermScreen&)>& accept, int timeoutMs) {
    return WaitUntil([&] {
        XtermScreen screen = Screen();
        // A screen that could not be read has no rows and is never shown to the test. Otherwise a
        // check that some text is gone would pass on a failed read.
        return screen.Rows() > 0 && accept(screen);
    }, timeoutMs, 20);
}

bool XtermTerminal::WaitForText(const std::string& text, int timeoutMs) {
    // The search runs over rows joined by newlines, so text that wraps onto the next row is not
    // found.
    return WaitFor([&](const XtermScreen& s) { return s.Text().find(text) != std::string::npos; }, timeoutMs);
}

std::string XtermTerminal::Output() const {
    std::string text;
    ReadFileInto(Path("output.log"), text);
    return text;
}

bool XtermTerminal::WaitMouseReporting(bool on, int timeoutMs) {
    return WaitUntil([&] {
        std::string output = Output();
        // The log holds everything since the start, so the later of the two last matches decides:
        // on at byte 10 and off at byte 200 means off.
        size_t set = output.rfind("\x1b[?1000h"), reset = output.rfind("\x1b[?1000l");
        bool isOn = set != std::string::npos && (reset == std::string::npos || reset < set);
        // Waiting for off also needs an earlier on. Before the program has sent either sequence,
        // isOn is already false and the wait would succeed at once.
        return isOn == on && (on || set != std::string::npos);
    }, timeoutMs);
}

// The sample is a single pixel, so a character drawn across the middle of the cell can hide its
// background.
XtermColour XtermTerminal::Pixel(int column, int row) {
    std::string dump;
    if (XClient({"xwd", "-silent", "-id", Window}, &dump) != 0) return {};
    return PixelOfDump(dump, Border + (column - 1) * CellWidth + CellWidth / 2,
                       Border + (row - 1) * CellHeight + CellHeight / 2);
}

std::string XtermTerminal::TypedAfterExit(int timeoutMs) const {
    std::string text;
    WaitUntil([&] {
        text.clear();
        ReadFileInto(Path("typed"), text);
        return text.find('\n') != std::string::npos;
    }, timeoutMs);
    // When the time runs out this is what the last read gave, perhaps part of a line or nothing.
    return text;
}
