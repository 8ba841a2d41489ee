/*
 * Runs a program inside a private tmux server and reads back its screen, terminal modes and raw
 * output. Start writes program.sh and job.sh, opens the session and returns once the program's pid
 * is recorded. Keys, captures and resizes then go through Tmux, which runs one client per call
 * against the server's own socket, and the waiting methods poll the screen or files in the scratch
 * directory. Piped input bypasses tmux through a fifo that OpenInput opens on first use. The
 * destructor stops a recording before it kills the server.
 */
#include "TmuxTerminal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string HexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The unsigned type keeps both indexes within 0 to 15; byte 27 gives 1 and 11, hence "1b".
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

}  // namespace

// Under /tmp, whatever TMPDIR says: the server's socket path must stay short.
TmuxTerminal::TmuxTerminal() : TerminalHarness("/tmp") {
    Socket = Dir + "/socket";
    // No user configuration, no status line (all rows are the program's),
    // and a pane that stays after its program so its last screen can be read.
    WriteFileBytes(Path("tmux.conf"), "set -g status off\nset -g remain-on-exit on\nset -g history-limit 0\n");
}

TmuxTerminal::~TmuxTerminal() {
    if (InputFd >= 0) close(InputFd);
    // The recorder's last write must land before its directory goes.
    if (Recording_) StopRecording();
    if (Started) Tmux({"kill-server"});
}

std::string TmuxTerminal::Tmux(const std::vector<std::string>& arguments, int* status) {
    std::vector<std::string> argv = {"tmux", "-S", Socket, "-f", Path("tmux.conf")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // A test run from inside a user's tmux must not talk to that server.
    std::string output;
    int rc = RunChild(argv, EnvironmentWith({"TMUX", "TMUX_PANE"}, {}), &output, "");
    if (status) *status = rc;
    return output;
}

bool TmuxTerminal::Start(const std::vector<std::string>& argv, const TmuxOptions& options) {
    if (Started || argv.empty()) return false;
    JobShell = options.JobShell;
    std::string d = ShellQuote(Dir);

    std::string program;
    if (!options.WorkingDirectory.empty()) program += "cd " + ShellQuote(options.WorkingDirectory) + " || exit 126\n";
    // A recorded program waits in the pane until the recording is in place.
    if (options.Recorded) program += "tmux wait-for go || exit 125\n";
    // The shell's pid is also the program's: exec puts env in the same process, and env in turn
    // becomes the program.
    program += Recorded("echo $$", "pid");
    program += "exec env -u NO_COLOR";
    // env expects its -u options first, then the assignments, then the command, so these three
    // loops must keep their order.
    for (const std::string& name : options.Unset) program.append(" -u ").append(ShellQuote(name));
    for (const std::string& e : options.Environment) program.append(" ").append(ShellQuote(e));
    for (const std::string& a : argv) program.append(" ").append(ShellQuote(a));
    if (options.PipedInput) {
        // The shell blocks on opening the fifo until OpenInput opens the other end. The pid is
        // recorded before that, so Start can return without any input.
        if (mkfifo(Path("stdin").c_str(), 0600) != 0) return false;
        program += " < " + d + "/stdin";
    }
    program += "\n";
    WriteFileBytes(Path("program.sh"), program);

    // The script outlives the program so it can read the modes it left,
    // and stays: a pane that ends scrolls its screen up for tmux's notice.
    std::string job = RunLines();
    // Reads what is typed after the program ended, or what it left unread in the terminal, for
    // LineAfterwards to return.
    if (options.ReadLineAfterwards) job += Recorded("IFS= read -r line; printf '%s' \"$line\"", "next");
    job += "exec sleep 86400\n";
    WriteFileBytes(Path("job.sh"), job);

    // The fixed prompt gives Start a known text to wait for before it types the job's command.
    std::string command = JobShell ? "env PS1='$ ' ENV= sh -i" : "sh " + d + "/job.sh";
    int status = 0;
    Tmux({"new-session", "-d", "-s", "main", "-x", std::to_string(options.Columns), "-y", std::to_string(options.Rows),
          command},
         &status);
    if (status != 0) return false;
    // Set only once the session exists, so a failed start leaves the destructor no server to kill.
    Started = true;
    if (options.Recorded) {
        // The recorder marks its end once it has written the last byte.
        Tmux({"pipe-pane", "-t", "main", "cat >> " + d + "/record; : > " + d + "/record.end"});
        // Releases the waiting program only after pipe-pane is set up, so its first bytes are in
        // the recording.
        Tmux({"wait-for", "-S", "go"});
        Recording_ = true;
    }
    if (JobShell) {
        if (!WaitForText("$")) return false;
        SendLiteral("sh " + d + "/job.sh");
        SendKeys({"Enter"});
    }
    return TakePid(10000);
}

void TmuxTerminal::SendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", "main"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
}

// With -l tmux types the text as it is; without it a word such as Enter would be taken as a key
// name.
void TmuxTerminal::SendLiteral(const std::string& text) { Tmux({"send-keys", "-t", "main", "-l", text}); }

void TmuxTerminal::SendBytes(const std::string& bytes) {
    std::vector<std::string> args = {"send-keys", "-t", "main", "-H"};
    std::string hex = HexOf(bytes);
    // One argument per byte: an escape followed by [ is sent as 1b and 5b.
    for (size_t i = 0; i < hex.size(); i += 2) args.push_back(hex.substr(i, 2));
    Tmux(args);
}

std::string TmuxTerminal::Capture(bool escapes) {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "main"};
    if (escapes) args.push_back("-e");
    return Tmux(args);
}

std::string TmuxTerminal::Row(int row) {
    std::string screen = Capture();
    size_t start = 0;
    // Rows count from 1: row 2 starts after the first newline, and a row beyond the captured text
    // gives an empty string.
    for (int r = 1; r < row; ++r) {
        size_t next = screen.find('\n', start);
        if (next == std::string::npos) return "";
        start = next + 1;
    }
    size_t end = screen.find('\n', start);
    std::string line = screen.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

bool TmuxTerminal::WaitFor(const std::function<bool(const std::string&)>& accept, int timeoutMs, bool escapes) {
    // Each attempt takes a fresh capture, so accept judges one whole screen at a time, 20 ms
    // apart.
    return WaitUntil([&] { return accept(Capture(escapes)); }, timeoutMs, 20);
}

bool TmuxTerminal::WaitForText(const std::string& text, int timeoutMs) {
    return WaitFor([&](const std::string& screen) { return screen.find(text) != std::string::npos; }, timeoutMs);
}

std::string TmuxTerminal::SttyNow() {
    std::string tty = TrimmedEnd(Tmux({"display-message", "-p", "-t", "main", "#{pane_tty}"}));
    std::string output;
    // stty is pointed at the pane's own device, since its standard input is /dev/null here and has
    // no modes to report.
    if (tty.empty() || RunChild({"stty", "-F", tty, "-g"}, EnvironmentWith({}, {}), &output, "") != 0) return "";
    return TrimmedEnd(output);
}

void TmuxTerminal::Signal(int signal) {
    if (Pid > 0) kill(Pid, signal);
}

bool TmuxTerminal::WaitStopped(int timeoutMs) {
    return WaitUntil([&] { return ProcessState(Pid) == 'T'; }, timeoutMs);
}

void TmuxTerminal::Continue() {
    // Under a job-control shell fg also returns the terminal to the job; SIGCONT alone would leave
    // it running in the background.
    if (JobShell) {
        SendLiteral("fg");
        SendKeys({"Enter"});
    } else {
        Signal(SIGCONT);
    }
}

void TmuxTerminal::Resize(int columns, int rows) {
    Tmux({"resize-window", "-t", "main", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

bool TmuxTerminal::KillSession(int timeoutMs) {
    if (!Started) return false;
    Tmux({"kill-server"});
    // Cleared so that the destructor does not call kill-server a second time.
    Started = false;
    return WaitProcessGone(Pid, timeoutMs);
}

std::string TmuxTerminal::Recording() const {
    std::string text;
    ReadFileInto(Path("record"), text);
    return text;
}

std::string TmuxTerminal::StopRecording() {
    if (Recording_) {
        // pipe-pane without a command closes the pipe; cat then reaches its end of file and the
        // recorder creates record.end, which is awaited next.
        Tmux({"pipe-pane", "-t", "main"});
        WaitForPath(Path("record.end"), 10000);
        Recording_ = false;
    }
    return Recording();
}

bool TmuxTerminal::OpenInput() {
    if (InputFd >= 0) return true;
    // The program opens its end when it starts; until then there is no reader.
    WaitUntil([&] {
        InputFd = open(Path("stdin").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // ENXIO means that the fifo has no reader yet and is worth another try; any other error
        // ends the wait at once.
        return InputFd >= 0 || errno != ENXIO;
    }, 10000);
    if (InputFd < 0) return false;
    // Non-blocking mode served only the open. Writes should wait for a slow reader instead of
    // failing with EAGAIN.
    int flags = fcntl(InputFd, F_GETFL);
    fcntl(InputFd, F_SETFL, flags & ~O_NONBLOCK);
    return true;
}

std::string TmuxTerminal::LineAfterwards(int timeoutMs) {
    std::string text;
    if (WaitForPath(Path("next"), timeoutMs)) ReadFileInto(Path("next"), text);
    return text;
}

void TmuxTerminal::WriteInput(const std::string& bytes) {
    if (!OpenInput()) return;
    // A program that ended early must not end the test with SIGPIPE.
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    // The SIGPIPE setting belongs to the whole process, so the old one is saved here and put back
    // after the loop.
    sigaction(SIGPIPE, &ignore, &old);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(InputFd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // When the reader is gone, the remaining bytes are dropped without an error to the caller.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    sigaction(SIGPIPE, &old, nullptr);
}

void TmuxTerminal::CloseInput() {
    // Opens the fifo even if nothing was written, so a program waiting for input gets an end of
    // file instead of blocking in its open.
    if (!OpenInput()) return;
    close(InputFd);
    InputFd = -1;
}

std::vector<std::string> ScreenRows(const std::string& screen, size_t count) {
    std::vector<std::string> rows;
    std::istringstream in(screen);
    std::string line;
    while (std::getline(in, line)) rows.push_back(line);
    // Pads with empty rows or cuts the surplus, so callers can index up to count - 1 whatever the
    // capture held.
    rows.resize(count);
    return rows;
}
