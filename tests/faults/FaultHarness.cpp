/*
 * Starts the converters under strace, sanitizers or a lesser user, and judges what they leave on
 * disk. A scenario is planted in a scratch directory, a snapshot is taken, the program runs, and a
 * second snapshot is compared with the first or with the expected conversion. Trace lines tie the
 * two halves together: the paths handed to strace, the scratch name fixed by the process id
 * namespace and the call numbers read back must agree, or an injection lands on another call.
 * RunFault waits for its program, while StartInBackground returns at once and needs WaitForEnd
 * afterwards. Checks return text, and an empty string means that nothing is wrong.
 */
#include "faults/FaultHarness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace {

// UnprivilegedPrefix holds the same id as text. The two must agree, or files given away here would
// not belong to the user the program runs as.
constexpr uid_t Nobody = 65534;

// A signal that dumps core must leave no core file among the files checked.
const bool NoCoreFiles = [] {
    // Resource limits pass through fork and exec, so setting them once, before main, covers the
    // programs started later.
    struct rlimit none = {0, 0};
    return setrlimit(RLIMIT_CORE, &none) == 0;
}();

// Fills the map depth first, with paths relative to root as keys, such as "sub/b.txt", so that
// snapshots of different work directories can be compared.
void Walk(const std::string& root, const std::string& relative, Snapshot& into) {
    for (const std::string& n : ListDirectory(relative.empty() ? root : root + "/" + relative)) {
        std::string rel = relative.empty() ? n : relative + "/" + n;
        std::string full = root + "/" + rel;
        struct stat st;
        // An entry may vanish between the listing and this call, as a scratch file of a running
        // program does. It is then left out.
        if (lstat(full.c_str(), &st) != 0) continue;
        EntryState e;
        // Keeps the permission, setuid, setgid and sticky bits and drops the file type, which Type
        // records.
        e.Mode = st.st_mode & 07777;
        e.Owner = st.st_uid;
        if (S_ISREG(st.st_mode)) {
            e.Type = 'f';
            e.Bytes = ReadFileBytes(full);
        } else if (S_ISDIR(st.st_mode)) {
            e.Type = 'd';
        } else if (S_ISLNK(st.st_mode)) {
            e.Type = 'l';
            char target[PATH_MAX];
            // readlink writes no terminating NUL, so the length it returns decides what is copied.
            ssize_t n2 = readlink(full.c_str(), target, sizeof target);
            if (n2 > 0) e.Bytes.assign(target, static_cast<size_t>(n2));
        } else if (S_ISFIFO(st.st_mode)) {
            e.Type = 'p';
        }
        into[rel] = e;
        // lstat does not follow links, so a link to a directory has type 'l' and is not entered. A
        // link back to a parent cannot make this endless.
        if (e.Type == 'd') Walk(root, rel, into);
    }
}

std::string Brief(const EntryState& e) {
    std::ostringstream s;
    s << e.Type << " mode " << std::oct << e.Mode << std::dec << " owner " << e.Owner << " " << e.Bytes.size()
      << " bytes";
    if (e.Type == 'f' || e.Type == 'l') s << " \"" << e.Bytes.substr(0, 24) << (e.Bytes.size() > 24 ? "...\"" : "\"");
    return s.str();
}

}  // namespace

// The program may run as another user (see UnprivilegedPrefix) and must still be able to create
// its logs here. chmod, unlike the mode given to mkdir, is not cut by the umask.
LogDirectory::LogDirectory() { chmod(Path().c_str(), 0777); }

std::vector<std::string> SanitizerSettings(const std::string& logDirectory, bool underStrace) {
    // LeakSanitizer stops the world with ptrace, which a traced process cannot.
    // Quoted: the sanitizers split their options at blanks.
    return {"ASAN_OPTIONS=log_path=\"" + logDirectory + "/asan\":detect_leaks=" + (underStrace ? "0" : "1"),
            "UBSAN_OPTIONS=log_path=\"" + logDirectory + "/ubsan\":print_stacktrace=1:halt_on_error=1"};
}

// Reading also removes the logs, so a second call returns only what was written since.
std::string TakeSanitizerLogs(const std::string& logDirectory) {
    std::string all;
    for (const std::string& n : ListDirectory(logDirectory)) {
        all += ReadFileBytes(logDirectory + "/" + n);
        unlink((logDirectory + "/" + n).c_str());
    }
    return all;
}

Snapshot TakeSnapshot(const std::string& directory) {
    Snapshot s;
    Walk(directory, "", s);
    return s;
}

// Goes through before for entries gone or changed, then through after for new ones. The result is
// empty exactly when the two snapshots are equal, which lets tests compare it with "".
std::string DescribeChanges(const Snapshot& before, const Snapshot& after) {
    std::string out;
    for (const auto& [name, e] : before) {
        auto it = after.find(name);
        if (it == after.end()) out += "  gone: " + name + " (" + Brief(e) + ")\n";
        else if (!(it->second == e)) out += "  changed: " + name + " " + Brief(e) + " -> " + Brief(it->second) + "\n";
    }
    for (const auto& [name, e] : after)
        if (!before.count(name)) out += "  new: " + name + " (" + Brief(e) + ")\n";
    return out;
}

// Works out the expected text independently of the programs, for ASCII letters only. In mode 'M' a
// letter is a capital unless a letter or an apostrophe comes before it: "x-ray 3RD o'NEIL" becomes
// "X-Ray 3Rd O'neil". Other modes than 'U', 'D' and 'M' leave the text as it is.
std::string Converted(const std::string& text, char mode) {
    std::string out = text;
    bool start = true;
    for (char& c : out) {
        bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
        if (mode == 'U' && lower) c = static_cast<char>(c - 32);
        if (mode == 'D' && upper) c = static_cast<char>(c + 32);
        if (mode == 'M') {
            if (start && lower) c = static_cast<char>(c - 32);
            if (!start && upper) c = static_cast<char>(c + 32);
            // An apostrophe never starts a word, so the t of "don't" stays small. Digits, hyphens,
            // underscores and blanks all do.
            start = !(lower || upper || c == '\'');
        }
    }
    return out;
}

std::string SampleText(size_t size) {
    static const std::string Words = "hello WORLD, don't stop\r\nx-ray 3RD o'NEIL mcDONALD\tsnake_case ";
    std::string text;
    while (text.size() < size) text += Words;
    // Cuts the last repetition, perhaps inside a word, so that the size is exact. The same size
    // gives the same text each time.
    text.resize(size);
    return text;
}

Outcome RunFault(const FaultRun& run) {
    LogDirectory logs;
    ProgramOptions options;
    options.Directory = run.Directory;
    options.Prefix = run.Prefix;
    options.Input = run.Input;
    options.Environment = SanitizerSettings(logs.Path(), run.UnderStrace);
    options.Environment.insert(options.Environment.end(), run.Environment.begin(), run.Environment.end());
    Outcome o;
    o.Result = RunProgramProcess(run.Program, run.Args, options);
    // Must come before logs goes out of scope at the end of this function.
    o.Sanitizer = TakeSanitizerLogs(logs.Path());
    if (run.UnderStrace) {
        // strace's own notes are not the program's.
        static const std::regex Notes("strace: Requested path [^\n]*\n");
        // Judge wants standard error empty after a success and exactly one line after a failure,
        // so a note from strace would count as a problem.
        o.Result.Err = std::regex_replace(o.Result.Err, Notes, "");
    }
    return o;
}

std::vector<std::string> StracePrefix(const std::string& traceFile, const std::vector<std::string>& paths,
                                      const std::vector<std::string>& expressions) {
    // With -f and -o each line of the trace starts with a process id, which the parsers below rely
    // on. -y prints the path behind a descriptor as "<path>", the form Names looks for. Each -P
    // limits the trace to calls that touch that path.
    std::vector<std::string> p = {"strace", "-f", "-qq", "-y", "-o", traceFile};
    for (const std::string& path : paths) {
        p.push_back("-P");
        p.push_back(path);
    }
    for (const std::string& e : expressions) {
        p.push_back("-e");
        p.push_back(e);
    }
    // The program's scratch names hold its process id: the same one in
    // every run, so that the paths above can name them.
    p.push_back(IN_PID_NAMESPACE_PATH);
    return p;
}

int InjectedCount(const std::string& trace) {
    return static_cast<int>(Occurrences(trace, "(INJECTED"));
}

// Returns the first line of this call that strace marked as injected, or an empty string, by which
// the sweep knows it has gone past the last call. The blank before the name, which follows the
// process id, keeps "link" from matching "unlink(".
std::string InjectedLine(const std::string& trace, const std::string& call) {
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line))
        if (line.find("(INJECTED") != std::string::npos && line.find(" " + call + "(") != std::string::npos) return line;
    return {};
}

// For "/w/sub/b.txt" a line matches with "</w/sub/b.txt>", with the quoted path, or with
// "</w/sub>, "b.txt"".
bool Names(const std::string& line, const std::string& path) {
    if (line.find("<" + path + ">") != std::string::npos || line.find("\"" + path + "\"") != std::string::npos) return true;
    // A name taken relative to a directory's descriptor: "<dir>, \"name\"".
    size_t slash = path.rfind('/');
    // Without a directory part, or directly under the root, there is no third form to look for.
    if (slash == std::string::npos || slash == 0) return false;
    return line.find("<" + path.substr(0, slash) + ">, \"" + path.substr(slash + 1) + "\"") != std::string::npos;
}

bool IsRoot() { return geteuid() == 0; }

// Root passes over permission checks, so tests of refused access need a lesser user. Anyone else
// already is one and gets no prefix.
std::vector<std::string> UnprivilegedPrefix() {
    if (!IsRoot()) return {};
    return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

uid_t UnprivilegedUid() { return IsRoot() ? Nobody : geteuid(); }

std::vector<std::string> PrivateMountPrefix(const std::string& script) {
    // In its own user and mount namespaces the script can mount without real root, and the mounts
    // end with it. The last "sh" becomes $0, so the program and arguments appended after it reach
    // the script as "$@".
    return {"unshare", "--user", "--map-root-user", "--mount", "sh", "-c", script, "sh"};
}

// Goes on after a failure and reports it at the end. lchown changes a link itself and not the file
// it points to.
bool GiveToUnprivileged(const std::string& path) {
    if (!IsRoot()) return true;
    bool given = lchown(path.c_str(), Nobody, Nobody) == 0;
    for (const auto& [name, e] : TakeSnapshot(path)) {
        if (lchown((path + "/" + name).c_str(), Nobody, Nobody) != 0) given = false;
    }
    return given;
}

// A path that cannot be resolved comes back unchanged. strace shows descriptors by their resolved
// paths, so comparisons need this form.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// The whole text must match, and "." stops at a newline, so a second line or a missing final
// newline makes this false.
bool IsFailureLine(const std::string& out) {
    static const std::regex Lines(
        "(INVALID PARAMETER .*|file not found- .*|Output file open error|Input file read error|"
        "Output file write error|\\^C|Runtime error [0-9]{3} at [0-9A-F]{4}:[0-9A-F]{4}\\.)\n");
    return std::regex_match(out, Lines);
}

// Returns without waiting. The caller has to pass the result to WaitForEnd, which collects the
// process and its output.
Started StartInBackground(const FaultRun& run, const std::string& logDirectory) {
    Started s;
    s.OutFile = logDirectory + "/out";
    s.ErrFile = logDirectory + "/err";
    std::vector<std::string> words = run.Prefix;
    words.push_back(run.Program);
    words.insert(words.end(), run.Args.begin(), run.Args.end());
    std::vector<std::string> environment = SanitizerSettings(logDirectory, run.UnderStrace);
    environment.insert(environment.end(), run.Environment.begin(), run.Environment.end());
    s.Pid = fork();
    if (s.Pid == 0) {
        // _exit leaves the test process's exit handlers and buffered output alone in the child.
        // The output files are opened after this change of directory, so logDirectory should be
        // absolute.
        if (!run.Directory.empty() && chdir(run.Directory.c_str()) != 0) _exit(126);
        int in = open("/dev/null", O_RDONLY);
        int out = open(s.OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(s.ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        ExecWords(words, environment);
    }
    return s;
}

// Sets either ExitCode or Signal and leaves the other at its default. The output is read only
// after the process has ended.
ProgramResult WaitForEnd(const Started& started) {
    ProgramResult r;
    int status = 0;
    waitpid(started.Pid, &status, 0);
    if (WIFEXITED(status)) r.ExitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.Signal = WTERMSIG(status);
    r.Out = ReadFileBytes(started.OutFile);
    r.Err = ReadFileBytes(started.ErrFile);
    return r;
}

namespace {

// The program among the descendants of parent (strace runs it through
// the namespace's starter).
pid_t DescendantRunning(pid_t parent, const std::string& program) {
    std::istringstream s(ReadFileBytes("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children"));
    pid_t pid = 0;
    while (s >> pid) {
        std::string command = ReadFileBytes("/proc/" + std::to_string(pid) + "/cmdline");
        // The words of cmdline are separated by NUL, so c_str() compares just the first one.
        // strace, which has the program's path among its later words, is therefore not taken for
        // it.
        if (command.c_str() == program) return pid;
        pid_t below = DescendantRunning(pid, program);
        if (below > 0) return below;
    }
    return -1;
}

}  // namespace

// Just after the start the program may not exist yet, so this looks again every 2 ms. Only the
// sleeps count towards the limit: a timeoutMs of 10 gives five looks. -1 means not found in time.
pid_t TraceeOf(pid_t tracer, const std::string& program, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 2) {
        pid_t pid = DescendantRunning(tracer, program);
        if (pid > 0) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

bool WaitForFile(const std::string& path, long long minimumSize, int timeoutMs) {
    return WaitUntil([&] {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && st.st_size >= minimumSize;
    }, timeoutMs, 1);
}

// The list is built once and lives until the end, so references from ScenarioNamed stay valid. In
// CopyOverOld the old output has mode 0604 and the input 0644, so an output that took the input's
// mode would show up in CompletedSnapshot's comparison.
const std::vector<Scenario>& DirectScenarios() {
    static const std::vector<Scenario> All = {
        {"InPlace", CASECONV_PATH, {"u", "a.txt"}, 'U', "a.txt", "a.txt", {}, {{"a.txt", SampleText(300000), 0640}}},
        {"NewCopy", CASECONV_PATH, {"d", "sub/b.txt"}, 'D', "sub/b.txt", "b.txt", {"sub"},
         {{"sub/b.txt", SampleText(300000), 0644}}},
        {"CopyOverOld", CASECONV_PATH, {"m", "sub/b.txt"}, 'M', "sub/b.txt", "b.txt", {"sub"},
         {{"sub/b.txt", SampleText(300000), 0644}, {"b.txt", "the old text of b", 0604}}},
        {"ThirdParameter", CASECONV_PATH, {"u", "a.txt", "out/x.txt"}, 'U', "a.txt", "out/x.txt", {"out"},
         {{"a.txt", SampleText(170000), 0644}, {"out/x.txt", "the old text of x", 0600}}},
        {"Mixcase", MIXCASE_PATH, {"a.txt"}, 'M', "a.txt", "a.txt", {}, {{"a.txt", SampleText(140000), 0664}}},
    };
    return All;
}

const Scenario& ScenarioNamed(const std::string& name) {
    for (const Scenario& s : DirectScenarios())
        if (s.Name == name) return s;
    // A reference must refer to something, so a misspelt name ends the test program.
    std::abort();
}

void Plant(const Scenario& scenario, const std::string& work) {
    // mkdir makes one level only: a parent must be listed before its child, and the directories
    // must exist before the files.
    for (const std::string& d : scenario.Directories) mkdir((work + "/" + d).c_str(), 0755);
    for (const PlantedFile& f : scenario.Files) {
        WriteFileBytes(work + "/" + f.Path, f.Bytes);
        // Set after writing, since the umask could take bits from the mode given at creation.
        chmod((work + "/" + f.Path).c_str(), f.Mode);
    }
}

// The files lie in "w", one level below Dir, so a trace written into Dir does not appear in the
// snapshots. Dir must be declared before Path, whose initializer uses it.
PlantedWork::PlantedWork(const Scenario& scenario) : Path(RealPath(Dir.Path()) + "/w") {
    mkdir(Path.c_str(), 0755);
    Plant(scenario, Path);
}

std::vector<std::string> TracedPaths(const Scenario& scenario, const std::string& work) {
    std::string real = RealPath(work);
    std::vector<std::string> paths = {real};
    // The program is given relative names while descriptors show absolute ones, so strace is told
    // both. A path may be listed twice, as when input and output are both "a.txt".
    auto both = [&](const std::string& rel) {
        paths.push_back(real + "/" + rel);
        paths.push_back(rel);
    };
    for (const std::string& d : scenario.Directories) both(d);
    for (const PlantedFile& f : scenario.Files) both(f.Path);
    both(scenario.Output);
    both(NewTextName(scenario));
    return paths;
}

// rfind from position 0 can match only at the start, which makes this a test for the prefix.
std::vector<std::string> ScratchEntries(const std::string& directory) {
    std::vector<std::string> found;
    for (const std::string& name : ListDirectory(directory))
        if (name.rfind(Scratch, 0) == 0) found.push_back(name);
    return found;
}

// The scratch file stands beside the output, since a rename cannot cross file systems. For
// "out/x.txt" the name is "out/" followed by TracedScratch, for "b.txt" TracedScratch alone.
std::string NewTextName(const Scenario& scenario) {
    size_t slash = scenario.Output.rfind('/');
    return (slash == std::string::npos ? "" : scenario.Output.substr(0, slash + 1)) + TracedScratch;
}

std::string NewTextPath(const Scenario& scenario, const std::string& work) { return work + "/" + NewTextName(scenario); }

FaultRun RunOf(const Scenario& scenario, const std::string& work, std::vector<std::string> stracePrefix) {
    FaultRun run;
    run.Program = scenario.Program;
    run.Args = scenario.Args;
    run.Directory = work;
    // Must be read before the move on the next line, which leaves the vector's content
    // unspecified.
    run.UnderStrace = !stracePrefix.empty();
    run.Prefix = std::move(stracePrefix);
    return run;
}

std::vector<TracedCall> CallsAfterTheInputOpens(const std::string& trace, const std::string& work,
                                                const Scenario& s) {
    std::vector<TracedCall> calls;
    // Counts from the start of the trace, including calls not returned, so that Occurrence can
    // serve as strace's when= number. If two openat calls come before the one that names the
    // input, that one gets 3.
    std::map<std::string, int> seen;
    bool opened = false;
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        size_t start = line.find_first_not_of("0123456789 ");
        // Passes over the process id, then skips "+++ exited", "--- SIGNAL" and "<... resumed>"
        // lines. Counting the last kind would number an interrupted display of one call twice.
        if (start == std::string::npos || line[start] == '+' || line[start] == '-' || line[start] == '<') continue;
        size_t paren = line.find('(', start);
        if (paren == std::string::npos) continue;
        std::string name = line.substr(start, paren - start);
        int n = ++seen[name];
        opened = opened || Names(line, work + "/" + s.Source) || Names(line, s.Source);
        if (opened) calls.push_back({name, n, line});
    }
    return calls;
}

Snapshot CompletedSnapshot(const Scenario& scenario, const Snapshot& before, const Snapshot& after) {
    Snapshot expected = before;
    EntryState& out = expected[scenario.Output];
    // Asks before, because the subscript above has already created the entry in expected.
    bool existed = before.count(scenario.Output) > 0;
    auto got = after.find(scenario.Output);
    out.Type = 'f';
    // Taken from before, since input and output may be the same file. Mode and owner of an output
    // that existed stay as they were.
    out.Bytes = Converted(before.at(scenario.Source).Bytes, scenario.Mode);
    // A new output has no earlier mode or owner to compare with, so the actual ones are accepted.
    // If it is missing, the expected entry remains and shows as a difference.
    if (!existed && got != after.end()) {
        out.Mode = got->second.Mode;
        out.Owner = got->second.Owner;
    }
    return expected;
}

// Collects every problem it meets instead of stopping at the first. A success must match the
// complete conversion, and any other end must leave the files untouched.
std::string Judge(const Scenario& scenario, const Snapshot& before, const Snapshot& after, const Outcome& outcome) {
    const ProgramResult& r = outcome.Result;
    std::string problems;
    if (!outcome.Sanitizer.empty()) problems += "sanitizer report:\n" + outcome.Sanitizer + "\n";
    // A failure names its file and reason on standard error, in one line.
    static const std::regex NamedFailure("(caseconv|mixcase): [^\n]*: [^\n]+\n");
    // Only an ordinary failure has to explain itself on standard error. After success, death by a
    // signal or "^C" it must be empty.
    bool failureLine = !outcome.Succeeded() && r.Signal == 0 && r.Out != "^C\n";
    if (failureLine ? !std::regex_match(r.Err, NamedFailure) : !r.Err.empty())
        problems += "standard error: " + r.Err + "\n";
    if (outcome.Succeeded()) {
        Snapshot expected = CompletedSnapshot(scenario, before, after);
        if (after != expected)
            problems += "the run ended with status 0 but the files are not as a complete conversion leaves them:\n" +
                        DescribeChanges(expected, after);
        return problems;
    }
    if (after != before) problems += "a failed run changed files:\n" + DescribeChanges(before, after);
    if (r.Signal != 0) return problems;  // the signal's own end: no line of the program's
    if (!IsFailureLine(r.Out)) problems += "not one failure line: \"" + r.Out + "\"\n";
    int expectedStatus = 1;
    // 14 is the length of "Runtime error ", and atoi stops at the blank after the digits, so
    // "Runtime error 103 at ..." expects status 103.
    if (r.Out.rfind("Runtime error ", 0) == 0) expectedStatus = std::atoi(r.Out.c_str() + 14);
    if (r.Out == "^C\n") expectedStatus = 255;
    if (r.ExitCode != expectedStatus)
        problems += "status " + std::to_string(r.ExitCode) + " after \"" + r.Out + "\", expected " +
                    std::to_string(expectedStatus) + "\n";
    return problems;
}

std::string TerminalTitle(TmuxTerminal& terminal) {
    return terminal.Tmux({"display-message", "-p", "-t", "main", "#{pane_title}"});
}

// Reports the first control character or sequence outside the accepted set, or returns an empty
// string. Tabs are reported too, as only CR and LF are let through.
std::string ForeignControl(const std::string& raw) {
    static const std::regex Own("^\\x1b\\[[0-9;?]*[HmJlh]");
    for (size_t i = 0; i < raw.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c == 0x1b) {
            std::smatch m;
            // The window bounds the copy made for each escape. A sequence that does not end within
            // 32 bytes is reported as foreign.
            std::string rest = raw.substr(i, 32);
            if (std::regex_search(rest, m, Own)) {
                // Stops on the sequence's last byte because the loop adds one: a four-byte ESC[2J
                // at 10 sets i to 13, and the scan goes on at 14.
                i += static_cast<size_t>(m.length(0)) - 1;
                continue;
            }
            return "a sequence the programs never send at byte " + std::to_string(i) + ": ESC " + raw.substr(i + 1, 12);
        }
        if (c < 0x20 && c != '\r' && c != '\n') return "control byte " + std::to_string(c) + " at " + std::to_string(i);
        if (c == 0x7f) return "DEL at " + std::to_string(i);
        // In UTF-8 the C1 controls are C2 80 to C2 9F, while C2 A0 is a no-break space and passes.
        // Bytes 80 to 9F after another lead byte belong to ordinary characters.
        if (c == 0xc2 && i + 1 < raw.size() && static_cast<unsigned char>(raw[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(raw[i + 1]) < 0xa0)
            return "a C1 control at " + std::to_string(i);
    }
    return {};
}

// Tells whether the program is blocked in this call on this file. It works only for calls whose
// first argument is a descriptor, and path must be the resolved one that /proc shows.
bool InCallOn(pid_t program, int call, const std::string& path) {
    std::string line = ReadFileBytes("/proc/" + std::to_string(program) + "/syscall");
    // The blank keeps call 1 from matching a line that starts with "16 ". A process that is not
    // blocked shows "running" and matches no number.
    std::string number = std::to_string(call) + " ";
    if (line.rfind(number, 0) != 0) return false;
    // The call number is decimal but its arguments are hexadecimal: in "1 0x4 ..." the descriptor
    // is 4.
    long fd = std::strtol(line.c_str() + number.size(), nullptr, 16);
    char target[4096];
    ssize_t n = readlink(("/proc/" + std::to_string(program) + "/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
    return n > 0 && std::string(target, static_cast<size_t>(n)) == path;
}
