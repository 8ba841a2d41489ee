// Loop devices and mounts a test makes inside its own temporary directory,
// each taken away again at the end, newest first. A guard process, told of
// each as it is made, takes away what is left when the test program dies
// first (a failed assertion's exit, a signal, a timeout's SIGKILL).
#pragma once

#include "support/ProgramRun.h"

#include <sys/types.h>

#include <string>
#include <vector>

// A system tool run to its end, its output kept.
ProgramResult RunTool(const std::vector<std::string>& words);
// What a failed tool said, for a failure message.
std::string ToolFailure(const std::vector<std::string>& words, const ProgramResult& r);

class LoopDisks {
public:
    // Everything it makes lies inside directory.
    explicit LoopDisks(const std::string& directory);
    ~LoopDisks();
    LoopDisks(const LoopDisks&) = delete;
    LoopDisks& operator=(const LoopDisks&) = delete;

    // A free loop device over the image file: its name, or "" with Problem
    // saying why.
    std::string Attach(const std::string& image);
    bool Detach(const std::string& device);
    bool Mount(const std::string& device, const std::string& directory, const std::vector<std::string>& options);
    // A busy file system is let go lazily.
    bool Unmount(const std::string& directory);
    // Every mount and device still there, newest first; the destructor's
    // too.
    void TakeAllAway();
    // A process that holds one of them; killed first if the test dies.
    void Holds(pid_t pid);
    void Released(pid_t pid);
    std::string Problem;

private:
    struct Made {
        bool IsMount;
        std::string What;
    };
    void TellGuard(const std::string& line);
    std::string Directory_;
    std::vector<Made> Made_;
    pid_t Guard_ = -1;
    int GuardPipe_ = -1;
};
