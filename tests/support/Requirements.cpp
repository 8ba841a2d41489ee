/*
 * Probes the machine through shell commands and records why tests were skipped. The tracing probes
 * build on each other, from finding strace to running it to running it with -DD, and both keep
 * their first answer for the life of the process. A skip's reason is matched against a package
 * table and, when CC_SKIP_RECORDS is defined, appended to a file there.
 */
#include "support/Requirements.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

bool InContinuousIntegration() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

bool HaveTool(const char* name) {
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool CanTrace() {
    // Tracing a real run of true reveals a refused ptrace, which finding strace on the PATH would
    // not.
    static const bool Can = HaveTool("strace") && std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0;
    return Can;
}

bool CanTraceAsGrandchild() {
    static const bool Can = CanTrace() && std::system("strace -DD -qq -o /dev/null true >/dev/null 2>&1") == 0;
    return Can;
}

namespace {

// What a reason names, and the Debian package that brings it; the first
// that matches wins.
struct NamedPackage {
    const char* Named;
    const char* Package;
};
constexpr NamedPackage Packages[] = {
    {"bash-completion", "bash-completion"},
    {"UnicodeData", "unicode-data"},
    {"Debian packages", ""},  // the reason names them itself
    {"setfacl", "acl"},
    {"user attributes", "attr"},
    {"addr2line", "binutils"},
    {"setpriv", "util-linux"},
    {"unshare", "util-linux"},
    {"losetup", "mount"},
    {"mkfs.xfs", "xfsprogs"},
    {"mkfs.btrfs", "btrfs-progs"},
    {"mkfs.ext4", "e2fsprogs"},
    {"strace", "strace"},
    {"tmux", "tmux"},
    {"zsh", "zsh"},
    {"fish", "fish"},
    {"perl", "perl"},
    {"wine", "wine"},
};

}  // namespace

std::string PackageForReason(const std::string& reason) {
    // An empty package ends the search too: a reason with "Debian packages" yields none even if it
    // also names setfacl.
    for (const NamedPackage& p : Packages)
        if (reason.find(p.Named) != std::string::npos) return p.Package;
    return "";
}

void NoteSkip(const std::string& reason) {
#ifdef CC_SKIP_RECORDS
    // One line a skip, appended in one write, so tests running side by
    // side never mix their lines.
    mkdir(CC_SKIP_RECORDS, 0755);
    int fd = open(CC_SKIP_RECORDS "/skips", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // Looked up in the whole reason, before the text is cut to 400 bytes.
    std::string package = PackageForReason(reason);
    std::string said = reason.substr(0, 400);
    // A tab parts the record's two fields and a newline ends it, so neither may stay in the
    // reason.
    for (char& c : said)
        if (c == '\n' || c == '\t') c = ' ';
    std::string line = (package.empty() ? "-" : package) + "\t" + said + "\n";
    ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
#else
    (void)reason;
#endif
}
