#include "platform/terminal/TerminalSession.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct termios SavedModes;
struct termios ProgramModes;
bool InputTty = false;
bool OutputTty = false;
bool RawInput = false;
bool Drawn = false;
volatile sig_atomic_t ModesChanged = 0;   // the terminal is in the program's modes
volatile sig_atomic_t GivenBack = 0;      // for good: the program is ending
volatile sig_atomic_t MouseOn = 0;
volatile sig_atomic_t RedrawPending = 0;

volatile sig_atomic_t OutputError = 0;

bool TextIn = false;
bool TextOut = false;
bool LeftAlone = false;
int MessageFd = STDOUT_FILENO;
int AsideFd = STDOUT_FILENO;

void WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Another program left the terminal non-blocking: wait, not drop.
            struct pollfd p = {fd, POLLOUT, 0};
            if (poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
        }
        if (n <= 0) {
            // Nothing more can be said; the end of the run reports it.
            if (OutputError == 0) OutputError = n < 0 ? errno : EIO;
            return;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
}

}  // namespace

// A program started with standard input, output or error closed would hand
// those numbers to the files it opens, and then read keys from its input
// file or write messages into its output. /dev/null holds them instead;
// a closed standard output is noted, for a run that is to write its text
// there.
static bool OutputClosed = false;

static void ReserveStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) OutputClosed = true;
        int made = open("/dev/null", (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_NOCTTY);
        if (made >= 0 && made != fd) {
            dup2(made, fd);
            close(made);
        }
    }
}

TerminalHost TerminalOpen() {
    ReserveStandardDescriptors();
    InputTty = isatty(STDIN_FILENO) == 1;
    OutputTty = isatty(STDOUT_FILENO) == 1;
    if (TextOut) {
        OutputTty = false;
        MessageFd = STDERR_FILENO;
    }
    // Input of the run's text is read in the terminal's own line mode,
    // and nothing at all is read from a keyboard beside output text.
    if (TextIn || TextOut) InputTty = false;
    if (LeftAlone) {
        InputTty = OutputTty = false;
        AsideFd = STDERR_FILENO;
    }
    return {InputTty, OutputTty, getenv("TERM"), getenv("NO_COLOR")};
}

void TerminalStart(bool rawInput, bool drawn) {
    Drawn = drawn && OutputTty;
    RawInput = false;
    GivenBack = 0;
    if (!rawInput || !InputTty || tcgetattr(STDIN_FILENO, &SavedModes) != 0) return;
    RawInput = true;
    ProgramModes = SavedModes;
    // Raw input, but Ctrl-C, Ctrl-Z and the rest still raise their signals.
    ProgramModes.c_iflag &= static_cast<tcflag_t>(~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON));
    ProgramModes.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON | IEXTEN));
    ProgramModes.c_lflag |= ISIG;
    ProgramModes.c_cc[VMIN] = 1;
    ProgramModes.c_cc[VTIME] = 0;
    TerminalReenter();
}

void TerminalCarriesText(bool textIn, bool textOut) {
    TextIn = textIn;
    TextOut = textOut;
}

void TerminalLeftAlone() { LeftAlone = true; }

bool AsideOnError() { return LeftAlone && isatty(STDERR_FILENO) == 1; }

void AsideWrite(const char* data, size_t length) {
    if (AsideFd == STDOUT_FILENO) return WriteAll(AsideFd, data, length);
    // A meter that cannot be drawn on standard error fails nothing.
    sig_atomic_t kept = OutputError;
    WriteAll(AsideFd, data, length);
    OutputError = kept;
}

bool AsideSize(int& columns, int& rows) {
    if (AsideFd == STDOUT_FILENO) return TerminalSize(columns, rows);
    struct winsize w;
    if (ioctl(AsideFd, TIOCGWINSZ, &w) != 0 || w.ws_col == 0 || w.ws_row == 0) return false;
    columns = w.ws_col;
    rows = w.ws_row;
    return true;
}

bool OutputIsDrawn() { return Drawn; }

bool TerminalCanReportMouse() { return RawInput && Drawn; }

void TerminalReenter() {
    if (!RawInput || GivenBack) return;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &ProgramModes);
    ModesChanged = 1;
    if (MouseOn) WriteAll(STDOUT_FILENO, "\x1b[?1000h\x1b[?1006h", 16);
}

void TerminalStepAside() {
    // On Ctrl-Z the shell may already have taken the terminal back (the
    // other processes of a job stop at once): from the background these
    // calls would stop the program with its modes still set. With SIGTTOU
    // blocked they go through and no signal is raised.
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    if (Drawn) {
        if (MouseOn) WriteAll(STDOUT_FILENO, "\x1b[?1000l\x1b[?1006l", 16);
        WriteAll(STDOUT_FILENO, "\x1b[0m\x1b[?25h", 10);
    }
    if (RawInput && ModesChanged) {
        // Keys typed during the run are dropped, so none reaches the shell.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &SavedModes);
        ModesChanged = 0;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

void TerminalRestore() {
    // Marked first: a resume handled at any point of the way out, even
    // after the modes are back, leaves them as they are.
    GivenBack = 1;
    TerminalStepAside();
}

void TerminalMouseReporting(bool on) {
    if (!TerminalCanReportMouse() || (MouseOn != 0) == on) return;
    MouseOn = on ? 1 : 0;
    if (on) WriteAll(STDOUT_FILENO, "\x1b[?1000h\x1b[?1006h", 16);
    else WriteAll(STDOUT_FILENO, "\x1b[?1000l\x1b[?1006l", 16);
}

int TerminalReadInput(uint8_t* buffer, int max, int timeoutMs) {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    int r = poll(&p, 1, timeoutMs);
    if (r == 0 || (r < 0 && errno == EINTR)) return 0;
    if (r < 0) return -1;
    ssize_t n;
    do {
        n = read(STDIN_FILENO, buffer, static_cast<size_t>(max));
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (n <= 0) return -1;  // the end of input, or the terminal is gone
    return static_cast<int>(n);
}

void TerminalWrite(const char* data, size_t length) { WriteAll(MessageFd, data, length); }

HostError ClosedOutputError() { return OutputClosed ? EBADF : 0; }

HostError TakeOutputError() {
    int e = OutputError;
    OutputError = 0;
    return e;
}

bool TerminalSize(int& columns, int& rows) {
    struct winsize w;
    if (!OutputTty || ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) != 0 || w.ws_col == 0 || w.ws_row == 0) return false;
    columns = w.ws_col;
    rows = w.ws_row;
    return true;
}

int64_t MonotonicMs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void SleepMs(int ms) {
    struct timespec t = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

void NoteRedrawRequest() { RedrawPending = 1; }

bool TakeRedrawRequest() {
    if (!RedrawPending) return false;
    RedrawPending = 0;
    return true;
}
