// "-" as the target and the output: the programs as filters in a pipeline,
// run as processes with pipes and files on their standard streams.
#include "support/SampleTexts.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Text with words of every casing, long enough for many chunks.
std::string LongText(size_t size) {
    static const std::string Words = "hello WORLD, don't stop\r\nx-ray 3RD o'NEIL mcDONALD\tsnake_case \xc3\xa9t\xc3\xa9 ";
    std::string text;
    while (text.size() < size) text += Words;
    text.resize(size);
    return text;
}

// A program whose standard streams the test holds: input a pipe it
// writes, output and error pipes it reads (or a file given for output).
struct LiveRun {
    pid_t Pid = -1;
    int In = -1;
    int Out = -1;
    int Err = -1;
    int Status = 0;

    // nonBlocking: the streams come as another program may leave them.
    LiveRun(const std::string& directory, std::vector<std::string> words, int outputFd = -1, bool nonBlocking = false) {
        int in[2], out[2], err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
        Pid = fork();
        if (Pid == 0) {
            if (chdir(directory.c_str()) != 0) _exit(126);
            dup2(in[0], STDIN_FILENO);
            dup2(outputFd >= 0 ? outputFd : out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
            if (nonBlocking)
                for (int fd : {STDIN_FILENO, STDOUT_FILENO}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            std::vector<std::string> environment;
            ExecWords(words, environment);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        In = in[1];
        Out = out[0];
        Err = err[0];
        signal(SIGPIPE, SIG_IGN);
    }
    ~LiveRun() {
        for (int fd : {In, Out, Err})
            if (fd >= 0) close(fd);
        if (Pid > 0) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
    }

    // Writes the piece, then waits until the program has taken all of it,
    // so that no read of the program sees more than one piece.
    bool Feed(const std::string& piece) {
        size_t done = 0;
        while (done < piece.size()) {
            ssize_t n = write(In, piece.data() + done, piece.size() - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        for (int i = 0; i < 20000; ++i) {
            int waiting = 0;
            if (ioctl(In, FIONREAD, &waiting) != 0) return false;
            if (waiting == 0) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }
    void CloseInput() {
        close(In);
        In = -1;
    }
    // What comes on fd until `bytes` are there or the time runs out.
    static std::string ReadUpTo(int fd, size_t bytes, int timeoutMs = 10000) {
        std::string got;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < bytes && std::chrono::steady_clock::now() < end) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[65536];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
    // Everything until the end of the stream.
    static std::string ReadAll(int fd) { return ReadUpTo(fd, std::string::npos); }
    // Waits for the end; false when it did not come.
    bool WaitEnd() {
        for (int i = 0; i < 1000; ++i) {
            pid_t r = waitpid(Pid, &Status, WNOHANG);
            if (r == Pid) {
                Pid = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

struct StreamFilter : ::testing::Test {
    TempDir Work;
    ProgramResult Run(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
        ProgramOptions options;
        options.Directory = Work.Path();
        options.Input = input;
        return RunProgramProcess(program, args, options);
    }
    // The program under sh, for redirections the test cannot give as pipes.
    ProgramResult Shell(const std::string& program, const std::string& script) {
        return Run("/bin/sh", {"-c", script, program}, "");
    }
    std::string File(const std::string& name) { return ReadFileBytes(Work / name); }
};

// Every form that takes standard input or gives standard output, with the
// input as a pipe and as a file: exactly the converted bytes on standard
// output when it carries them, nothing on standard error, and no file made.
TEST_F(StreamFilter, FormsWithADashConvertBetweenTheStandardStreams) {
    struct {
        const char* Program;
        std::vector<std::string> Args;
        std::string Expected;
    } cases[] = {
        {CASECONV_PATH, {"u", "-"}, SampleUp},
        {CASECONV_PATH, {"d", "-", "-"}, SampleDown},
        {CASECONV_PATH, {"Mixed", "-"}, SampleMixed},
        {CASECONV_PATH, {"u", "-", "x.txt", "y.txt"}, SampleUp},  // four parameters: as with two
        {MIXCASE_PATH, {"-"}, SampleMixed},
        {MIXCASE_PATH, {"-", "-"}, SampleMixed},
    };
    for (auto& c : cases) {
        std::string context = c.Args[0] + " " + std::to_string(c.Args.size());
        ProgramResult piped = Run(c.Program, c.Args, Sample);
        EXPECT_EQ(piped.ExitCode, 0) << context;
        EXPECT_EQ(piped.Out, c.Expected) << context;
        EXPECT_EQ(piped.Err, "") << context;

        WriteFileBytes(Work / "in.txt", Sample);
        std::string script = "exec \"$0\"";
        for (const std::string& a : c.Args) script.append(" ").append(ShellQuote(a));
        ProgramResult fromFile = Shell(c.Program, script + " < in.txt");
        EXPECT_EQ(fromFile.ExitCode, 0) << context;
        EXPECT_EQ(fromFile.Out, c.Expected) << context;
        EXPECT_EQ(fromFile.Err, "") << context;
        EXPECT_EQ(ListDirectory(Work.Path()), std::vector<std::string>{"in.txt"}) << context;
    }
}

// A file to standard output leaves the file as it is; standard input to a
// file goes through the scratch file as any output, with the banner.
TEST_F(StreamFilter, ADashOnOneSideOnly) {
    WriteFileBytes(Work / "notes.txt", Sample);
    for (auto [program, args, expected] :
         {std::tuple{CASECONV_PATH, std::vector<std::string>{"m", "notes.txt", "-"}, SampleMixed},
          std::tuple{MIXCASE_PATH, std::vector<std::string>{"notes.txt", "-"}, SampleMixed},
          std::tuple{CASECONV_PATH, std::vector<std::string>{"d", "./notes.txt", "-"}, SampleDown}}) {
        ProgramResult r = Run(program, args, "");
        EXPECT_EQ(r.ExitCode, 0) << args[0];
        EXPECT_EQ(r.Out, expected) << args[0];
        EXPECT_EQ(r.Err, "");
        EXPECT_EQ(File("notes.txt"), Sample) << "the source stays as it is";
    }
    EXPECT_EQ(ListDirectory(Work.Path()), std::vector<std::string>{"notes.txt"});

    for (auto [program, args, expected] :
         {std::tuple{CASECONV_PATH, std::vector<std::string>{"u", "-", "notes.txt"}, SampleUp},
          std::tuple{MIXCASE_PATH, std::vector<std::string>{"-", "new.txt"}, SampleMixed}}) {
        ProgramResult r = Run(program, args, Sample);
        EXPECT_EQ(r.ExitCode, 0) << args.back();
        EXPECT_EQ(r.Out, Banner) << args.back();
        EXPECT_EQ(File(args.back()), expected) << args.back();
    }
    EXPECT_EQ(ListDirectory(Work.Path()), (std::vector<std::string>{"new.txt", "notes.txt"})) << "no scratch file left";
}

// A pipe gives whatever was written per read. Pieces of random sizes (a
// fixed seed), each taken by the program before the next is written, give
// the same bytes as the file path, in every mode; a word split between
// pieces keeps its Mixedcase.
TEST_F(StreamFilter, InputInPiecesComesOutAsTheFilePathWritesIt) {
    const std::string text = LongText(300000);
    WriteFileBytes(Work / "text.txt", text);
    std::mt19937 random(20261222);
    struct {
        const char* Program;
        std::vector<std::string> FileArgs;
        std::vector<std::string> FilterArgs;
    } modes[] = {
        {CASECONV_PATH, {"u", "text.txt", "ref.txt"}, {"u", "-"}},
        {CASECONV_PATH, {"d", "text.txt", "ref.txt"}, {"d", "-"}},
        {CASECONV_PATH, {"m", "text.txt", "ref.txt"}, {"m", "-"}},
        {MIXCASE_PATH, {"text.txt", "ref.txt"}, {"-"}},
        // UTF-8 characters cut between pieces.
        {CASECONV_PATH, {"-8", "u", "text.txt", "ref.txt"}, {"-8", "u", "-"}},
        {MIXCASE_PATH, {"-8", "text.txt", "ref.txt"}, {"-8", "-"}},
    };
    for (auto& m : modes) {
        ASSERT_EQ(Run(m.Program, m.FileArgs, "").ExitCode, 0);
        std::string reference = File("ref.txt");
        unlink((Work / "ref.txt").c_str());

        int out = open((Work / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(out, 0);
        std::vector<std::string> words = {m.Program};
        words.insert(words.end(), m.FilterArgs.begin(), m.FilterArgs.end());
        LiveRun live(Work.Path(), words, out);
        close(out);
        size_t at = 0;
        while (at < text.size()) {
            // Mostly short pieces, now and then one larger than a chunk.
            size_t size = random() % 8 == 0 ? 1 + random() % 70000 : 1 + random() % 600;
            size = std::min(size, text.size() - at);
            ASSERT_TRUE(live.Feed(text.substr(at, size))) << "the program stopped taking input at " << at;
            at += size;
        }
        live.CloseInput();
        ASSERT_TRUE(live.WaitEnd());
        EXPECT_TRUE(WIFEXITED(live.Status) && WEXITSTATUS(live.Status) == 0) << m.FilterArgs[0];
        EXPECT_EQ(LiveRun::ReadAll(live.Err), "");
        EXPECT_TRUE(File("out.txt") == reference) << m.FilterArgs[0] << ": the output differs from the file path's";
    }
}

// A UTF-8 character split between two reads is one character: its start
// waits for the rest, and one the input's end cuts off passes as it is.
TEST_F(StreamFilter, Utf8CharacterSplitBetweenTwoReads) {
    LiveRun live(Work.Path(), {CASECONV_PATH, "--utf8", "u", "-"});
    ASSERT_TRUE(live.Feed("abc \xc3"));
    EXPECT_EQ(LiveRun::ReadUpTo(live.Out, 4), "ABC ");
    ASSERT_TRUE(live.Feed("\xa9t\xe2\x82"));
    EXPECT_EQ(LiveRun::ReadUpTo(live.Out, 3), "\xc3\x89T");
    live.CloseInput();
    EXPECT_EQ(LiveRun::ReadAll(live.Out), "\xe2\x82");
    ASSERT_TRUE(live.WaitEnd());
    EXPECT_TRUE(WIFEXITED(live.Status) && WEXITSTATUS(live.Status) == 0);
    EXPECT_EQ(LiveRun::ReadAll(live.Err), "");
}

TEST_F(StreamFilter, MixedcaseCarriesTheWordAcrossPieces) {
    const std::vector<std::string> pieces = {"hel", "lo WOR", "LD o", "'", "NEIL don", "'t", " x", "-", "r", "AY\n"};
    for (const char* program : {MIXCASE_PATH, CASECONV_PATH}) {
        std::vector<std::string> words = {program};
        if (std::string(program) == CASECONV_PATH) words.push_back("m");
        words.push_back("-");
        LiveRun live(Work.Path(), words);
        std::string got;
        size_t fed = 0;
        for (const std::string& piece : pieces) {
            ASSERT_TRUE(live.Feed(piece));
            fed += piece.size();
            // Each piece comes out as it is taken, not when a chunk is full.
            got += LiveRun::ReadUpTo(live.Out, fed - got.size());
            EXPECT_EQ(got.size(), fed) << program;
        }
        live.CloseInput();
        got += LiveRun::ReadAll(live.Out);
        ASSERT_TRUE(live.WaitEnd());
        EXPECT_EQ(got, "Hello World O'neil Don't X-R" "ay\n") << program;
    }
}

// Messages of a run whose standard output carries the text go to standard
// error, as plain lines, with status 1; standard output gets nothing.
TEST_F(StreamFilter, MessagesGoToStandardErrorWhenStandardOutputCarriesTheText) {
    mkdir((Work / "docs").c_str(), 0755);
    struct {
        const char* Program;
        std::vector<std::string> Args;
        std::string Err;
    } cases[] = {
        {CASECONV_PATH, {"u", "missing.txt", "-"}, "file not found- missing.txt\ncaseconv: missing.txt: No such file or directory\n"},
        {CASECONV_PATH, {"u", "docs", "-"}, "file not found- docs\ncaseconv: docs: Is a directory\n"},  // no picker on standard output
        {MIXCASE_PATH, {"docs", "-"}, "file not found- docs\nmixcase: docs: Is a directory\n"},
        {CASECONV_PATH, {"x", "-"}, "INVALID PARAMETER x\ncaseconv: x: not a mode: U, D or M\n"},
        {CASECONV_PATH, {"-", "-"}, "INVALID PARAMETER -\ncaseconv: -: not a mode: U, D or M\n"},
    };
    for (auto& c : cases) {
        ProgramResult r = Run(c.Program, c.Args, Sample);
        EXPECT_EQ(r.ExitCode, 1) << c.Args[0] << " " << c.Args[1];
        EXPECT_EQ(r.Out, "") << c.Args[0] << " " << c.Args[1];
        EXPECT_EQ(r.Err, c.Err);
    }
    // The mode letter "-" is no mode, whatever follows it.
    WriteFileBytes(Work / "a.txt", Sample);
    ProgramResult r = Run(CASECONV_PATH, {"-", "a.txt"}, "");
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, "INVALID PARAMETER -\n");
    EXPECT_EQ(File("a.txt"), Sample);
}

// A file named "-" is reached as "./-", in place or as an output.
TEST_F(StreamFilter, AFileNamedDashIsReachedAsDotSlashDash) {
    struct {
        const char* Program;
        std::vector<std::string> Args;
        std::string Expected;
    } cases[] = {
        {CASECONV_PATH, {"u", "./-"}, SampleUp},
        {MIXCASE_PATH, {"./-"}, SampleMixed},
        {CASECONV_PATH, {"d", "in.txt", "./-"}, SampleDown},
        {MIXCASE_PATH, {"in.txt", "./-"}, SampleMixed},
    };
    for (auto& c : cases) {
        WriteFileBytes(Work / "-", Sample);
        WriteFileBytes(Work / "in.txt", Sample);
        ProgramResult r = Run(c.Program, c.Args, "standard input is not the text");
        EXPECT_EQ(r.ExitCode, 0) << c.Args[0];
        EXPECT_EQ(r.Out, Banner) << c.Args[0];
        EXPECT_EQ(File("-"), c.Expected) << c.Args[0];
        EXPECT_EQ(File("in.txt"), Sample);
        EXPECT_EQ(ListDirectory(Work.Path()), (std::vector<std::string>{"-", "in.txt"}));
    }
}

TEST_F(StreamFilter, AFullStandardOutputFailsTheRun) {
    WriteFileBytes(Work / "in.txt", Sample);
    for (const std::string& script :
         {std::string("exec \"$0\" u - < in.txt > /dev/full"), std::string("exec \"$0\" u in.txt - > /dev/full")}) {
        ProgramResult r = Shell(CASECONV_PATH, script);
        EXPECT_EQ(r.ExitCode, 1) << script;
        EXPECT_EQ(r.Err, "Output file write error\ncaseconv: standard output: No space left on device\n") << script;
        EXPECT_EQ(File("in.txt"), Sample);
        EXPECT_EQ(ListDirectory(Work.Path()), std::vector<std::string>{"in.txt"});
    }
}

// Standard input and output left non-blocking: an empty input and a full
// output are waited for, not taken for failures.
TEST_F(StreamFilter, NonBlockingStreamsAreWaitedFor) {
    {
        LiveRun live(Work.Path(), {CASECONV_PATH, "u", "-"}, -1, true);
        ASSERT_TRUE(live.Feed("first "));
        EXPECT_EQ(LiveRun::ReadUpTo(live.Out, 6), "FIRST ");
        ASSERT_TRUE(live.Feed("second"));
        live.CloseInput();
        EXPECT_EQ(LiveRun::ReadAll(live.Out), "SECOND");
        ASSERT_TRUE(live.WaitEnd());
        EXPECT_TRUE(WIFEXITED(live.Status) && WEXITSTATUS(live.Status) == 0);
        EXPECT_EQ(LiveRun::ReadAll(live.Err), "");
    }
    const std::string text = LongText(1 << 20);
    WriteFileBytes(Work / "big.txt", text);
    LiveRun live(Work.Path(), {"/bin/sh", "-c", "exec \"$0\" m - < big.txt", CASECONV_PATH}, -1, true);
    // The output pipe fills up before anything is read from it.
    int waiting = 0;
    for (int i = 0; i < 2000 && waiting < 61440; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ioctl(live.Out, FIONREAD, &waiting);
    }
    EXPECT_GE(waiting, 61440) << "the output pipe never filled";
    std::string got = LiveRun::ReadAll(live.Out);
    ASSERT_TRUE(live.WaitEnd());
    EXPECT_TRUE(WIFEXITED(live.Status) && WEXITSTATUS(live.Status) == 0);
    EXPECT_EQ(LiveRun::ReadAll(live.Err), "");
    ASSERT_EQ(Run(CASECONV_PATH, {"m", "big.txt", "ref.txt"}, "").ExitCode, 0);
    EXPECT_TRUE(got == File("ref.txt")) << "the output differs from the file path's";
}

// Standard output appended to the input file would never let the input
// end: the run is refused and the file left as it was.
TEST_F(StreamFilter, OutputIntoItsOwnInputIsRefused) {
    WriteFileBytes(Work / "in.txt", Sample);
    for (const std::string& script : {std::string("exec \"$0\" u - < in.txt >> in.txt"),
                                      std::string("exec \"$0\" u in.txt - >> in.txt")}) {
        ProgramResult r = Shell(CASECONV_PATH, script);
        EXPECT_EQ(r.ExitCode, 1) << script;
        EXPECT_EQ(r.Err, "Output file open error\ncaseconv: standard output: standard output is the input file itself\n")
            << script;
        EXPECT_EQ(File("in.txt"), Sample) << script;
    }
}

// A reader that goes away (head -1) ends the program by SIGPIPE, with no
// message; an output file of the run, had there been one, is gone.
TEST_F(StreamFilter, AReaderThatGoesAwayEndsTheRunQuietly) {
    WriteFileBytes(Work / "big.txt", LongText(4 << 20));
    for (std::vector<std::string> args : {std::vector<std::string>{"u", "-"}, {"u", "big.txt", "-"}}) {
        std::vector<std::string> words = {"/bin/sh", "-c", "exec \"$0\" \"$@\" < big.txt", CASECONV_PATH};
        words.insert(words.end(), args.begin(), args.end());
        LiveRun live(Work.Path(), words);
        std::string first = LiveRun::ReadUpTo(live.Out, 100);
        EXPECT_EQ(first.substr(0, 6), "HELLO ") << args[1];
        close(live.Out);
        live.Out = -1;
        ASSERT_TRUE(live.WaitEnd());
        EXPECT_TRUE(WIFSIGNALED(live.Status) && WTERMSIG(live.Status) == SIGPIPE) << args[1];
        EXPECT_EQ(LiveRun::ReadAll(live.Err), "") << args[1];
        EXPECT_EQ(ListDirectory(Work.Path()), std::vector<std::string>{"big.txt"});
    }
}

// Ctrl-C, SIGTERM and SIGHUP end a filter as the signal does, while it
// waits for input: no "^C", nothing more on standard output. With a file as
// the output the run ends as any conversion does, its scratch file removed.
TEST_F(StreamFilter, SignalsEndTheFilterByTheSignalItself) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        LiveRun live(Work.Path(), {CASECONV_PATH, "u", "-"});
        ASSERT_TRUE(live.Feed("first line\n"));
        EXPECT_EQ(LiveRun::ReadUpTo(live.Out, 11), "FIRST LINE\n");
        kill(live.Pid, sig);
        ASSERT_TRUE(live.WaitEnd());
        EXPECT_TRUE(WIFSIGNALED(live.Status) && WTERMSIG(live.Status) == sig) << strsignal(sig);
        EXPECT_EQ(LiveRun::ReadAll(live.Out), "") << strsignal(sig);
        EXPECT_EQ(LiveRun::ReadAll(live.Err), "") << strsignal(sig);
    }
    for (int sig : {SIGINT, SIGTERM}) {
        LiveRun live(Work.Path(), {MIXCASE_PATH, "-", "out.txt"});
        ASSERT_TRUE(live.Feed("first line\n"));
        kill(live.Pid, sig);
        ASSERT_TRUE(live.WaitEnd());
        EXPECT_TRUE(WIFSIGNALED(live.Status) && WTERMSIG(live.Status) == sig);
        if (sig == SIGINT) {
            EXPECT_EQ(LiveRun::ReadAll(live.Out), "^C\n");
        }
        EXPECT_EQ(ListDirectory(Work.Path()), std::vector<std::string>{}) << strsignal(sig);
    }
}

}  // namespace
