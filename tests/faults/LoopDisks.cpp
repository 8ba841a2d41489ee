#include "faults/LoopDisks.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Reads what it is told until the test's end of the pipe closes, however
// the test ended, then kills the processes still named and takes away the
// mounts and devices, newest first. A device is detached only while its
// image still lies in the test's directory: another test may have the
// device by now.
const char* const GuardScript = R"(
pids=; undo=
while read -r what arg; do
  case $what in
    pid) pids="$arg $pids" ;;
    released) pids=$(echo " $pids " | sed "s/ $arg / /") ;;
    loop|mount) undo="$what:$arg $undo" ;;
  esac
done
for p in $pids; do kill -KILL "$p" 2>/dev/null; done
for u in $undo; do
  case $u in
    mount:*) m=${u#mount:}; mountpoint -q "$m" && { umount "$m" 2>/dev/null || umount -l "$m"; } ;;
    loop:*) d=${u#loop:}
      case $(losetup -n -O BACK-FILE "$d" 2>/dev/null) in "$1"/*) losetup -d "$d" ;; esac ;;
  esac
done
)";

}  // namespace

ProgramResult RunTool(const std::vector<std::string>& words) {
    std::vector<std::string> args(words.begin() + 1, words.end());
    ProgramOptions options;
    options.CloseInput = true;
    return RunProgramProcess(words[0], args, options);
}

std::string ToolFailure(const std::vector<std::string>& words, const ProgramResult& r) {
    std::string line;
    for (const std::string& w : words) line += w + " ";
    return line + "ended with status " + std::to_string(r.ExitCode) + ": " + r.Out + r.Err;
}

LoopDisks::LoopDisks(const std::string& directory) : Directory_(directory) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    Guard_ = fork();
    if (Guard_ == 0) {
        // A session of its own: a signal to the test's process group spares it.
        setsid();
        dup2(fds[0], STDIN_FILENO);
        std::vector<std::string> words = {"sh", "-c", GuardScript, "sh", Directory_};
        std::vector<std::string> environment;
        ExecWords(words, environment);
    }
    close(fds[0]);
    GuardPipe_ = fds[1];
}

LoopDisks::~LoopDisks() {
    TakeAllAway();
    if (GuardPipe_ >= 0) close(GuardPipe_);
    if (Guard_ > 0) waitpid(Guard_, nullptr, 0);
}

void LoopDisks::TakeAllAway() {
    std::vector<Made> all = Made_;
    for (auto made = all.rbegin(); made != all.rend(); ++made) {
        if (made->IsMount) Unmount(made->What);
        else Detach(made->What);
    }
}

void LoopDisks::TellGuard(const std::string& line) {
    std::string text = line + "\n";
    if (GuardPipe_ >= 0 && write(GuardPipe_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        Problem = "the guard is gone";
}

std::string LoopDisks::Attach(const std::string& image) {
    // Two tests may be given the same free device at once: one of them is
    // refused, and takes the next.
    ProgramResult r;
    std::vector<std::string> words = {"losetup", "-f", "--show", image};
    for (int attempt = 0; attempt < 5; ++attempt) {
        r = RunTool(words);
        if (r.ExitCode == 0) break;
    }
    std::string device = TrimmedEnd(r.Out);
    if (r.ExitCode != 0 || device.empty()) {
        Problem = ToolFailure(words, r);
        return "";
    }
    Made_.push_back({false, device});
    TellGuard("loop " + device);
    return device;
}

bool LoopDisks::Detach(const std::string& device) {
    std::vector<std::string> words = {"losetup", "-d", device};
    ProgramResult r = RunTool(words);
    if (r.ExitCode != 0) {
        Problem = ToolFailure(words, r);
        return false;
    }
    Made_.erase(std::remove_if(Made_.begin(), Made_.end(), [&](const Made& m) { return !m.IsMount && m.What == device; }),
                Made_.end());
    return true;
}

bool LoopDisks::Mount(const std::string& device, const std::string& directory,
                      const std::vector<std::string>& options) {
    std::vector<std::string> words = {"mount"};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back(device);
    words.push_back(directory);
    ProgramResult r = RunTool(words);
    if (r.ExitCode != 0) {
        Problem = ToolFailure(words, r);
        return false;
    }
    Made_.push_back({true, directory});
    TellGuard("mount " + directory);
    return true;
}

bool LoopDisks::Unmount(const std::string& directory) {
    std::vector<std::string> words = {"umount", directory};
    ProgramResult r = RunTool(words);
    if (r.ExitCode != 0) {
        words = {"umount", "-l", directory};
        ProgramResult lazy = RunTool(words);
        if (lazy.ExitCode != 0) {
            Problem = ToolFailure(words, lazy) + " after " + r.Err;
            return false;
        }
    }
    Made_.erase(std::remove_if(Made_.begin(), Made_.end(), [&](const Made& m) { return m.IsMount && m.What == directory; }),
                Made_.end());
    return true;
}

void LoopDisks::Holds(pid_t pid) { TellGuard("pid " + std::to_string(pid)); }

void LoopDisks::Released(pid_t pid) { TellGuard("released " + std::to_string(pid)); }
