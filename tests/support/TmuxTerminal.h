// A real terminal for end-to-end tests: a program runs in a detached tmux
// session on a private server, keys go in with send-keys, the screen comes
// back with capture-pane.
//
// Each TmuxTerminal has its own server socket and scratch directory, so
// tests can run in parallel and never meet a user's tmux. The program runs
// under the harness's shell script (TerminalHarness.h), which records the
// pane's modes before and after it, its process id and its exit status.
#pragma once

#include "support/TerminalHarness.h"

#include <functional>
#include <string>
#include <vector>

struct TmuxOptions {
    int Columns = 80;
    int Rows = 25;
    // Runs the program as a job of an interactive shell, so Ctrl-Z stops
    // it the way a user sees it and Continue() types "fg". Without one the
    // pane's process group is orphaned and the kernel ignores Ctrl-Z.
    bool JobShell = false;
    // Standard input is a pipe fed by WriteInput and closed by CloseInput;
    // standard output stays the pane's terminal.
    bool PipedInput = false;
    // NAME=value, added for the program. It never inherits NO_COLOR: a
    // test that wants it sets it here.
    std::vector<std::string> Environment;
    std::vector<std::string> Unset;        // names taken out of the program's environment
    // After the program, one line is read from the terminal for
    // LineAfterwards(), as the shell would take what the program left.
    bool ReadLineAfterwards = false;
    std::string WorkingDirectory;          // empty: the test's own
    // Every byte the program sends to the terminal is recorded, from the
    // first: a redraw that leaves the screen as it was still shows there.
    bool Recorded = false;
};

class TmuxTerminal : public TerminalHarness {
public:
    TmuxTerminal();
    ~TmuxTerminal();  // kills the server, then the scratch directory goes

    // Starts argv (program and arguments) in a new session; waits until the
    // program's process exists. False when tmux could not start it.
    bool Start(const std::vector<std::string>& argv, const TmuxOptions& options = {});

    // Key names as tmux knows them: "Up", "F1", "C-c", "Escape", "Enter".
    void SendKeys(const std::vector<std::string>& keys);
    // Text typed as it is, no key names.
    void SendLiteral(const std::string& text);
    // Raw bytes, exactly as given (send-keys -H).
    void SendBytes(const std::string& bytes);

    // The pane's rows as text, joined by '\n'; escapes: with the colour
    // sequences (capture-pane -e).
    std::string Capture(bool escapes = false);
    // One row of the plain capture, counted from 1, trailing blanks cut.
    std::string Row(int row);
    // Polls the screen (with its colour sequences when escapes) until the
    // test accepts it or the time runs out.
    bool WaitFor(const std::function<bool(const std::string& screen)>& accept, int timeoutMs = 5000,
                 bool escapes = false);
    bool WaitForText(const std::string& text, int timeoutMs = 5000);

    // `stty -g` of the pane's terminal now (SttyBefore and SttyAfter: just
    // before the program started and just after it ended).
    std::string SttyNow();

    void Signal(int signal);
    // True once the process is stopped (Ctrl-Z, SIGTSTP).
    bool WaitStopped(int timeoutMs = 5000);
    // Lets a stopped program go on: "fg" in the job shell, else SIGCONT.
    void Continue();

    void Resize(int columns, int rows);
    // Ends the session as a closed terminal window does: the program gets
    // SIGHUP and its terminal goes away. True once the program is gone.
    bool KillSession(int timeoutMs = 5000);

    // The line read after the program (ReadLineAfterwards), once it is
    // there; empty when none came in time.
    std::string LineAfterwards(int timeoutMs = 5000);
    // What the program has sent so far, when Recorded; and all of it, once
    // the recording is ended.
    std::string Recording() const;
    std::string StopRecording();

    void WriteInput(const std::string& bytes);
    void CloseInput();

    // Runs a tmux command on this server; its standard output.
    std::string Tmux(const std::vector<std::string>& arguments, int* status = nullptr);

private:
    bool OpenInput();

    std::string Socket;
    bool Started = false;
    bool Recording_ = false;
    bool JobShell = false;
    int InputFd = -1;
};

// A captured screen cut into its rows, always count of them (a pane's
// default height), so a test can index a row the capture left off.
std::vector<std::string> ScreenRows(const std::string& screen, size_t count = 25);
