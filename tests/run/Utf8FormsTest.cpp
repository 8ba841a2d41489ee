// --utf8 (-8) in every form of the real programs: the named file, the
// copy, the output, the filter, the batch, the picker and mixcase; a
// character across the chunk boundary and beside a hole.
#include "transforms/ConvBuffer.h"
#include "faults/FaultHarness.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string Text = "élan l’ÉTÉ ПРИВЕТ straße ǆ\n";
const std::string Up = "ÉLAN L’ÉTÉ ПРИВЕТ STRAßE Ǆ\n";
const std::string Down = "élan l’été привет straße ǆ\n";
const std::string Mixed = "Élan L’été Привет Straße ǅ\n";

struct Utf8Forms : ::testing::Test {
    TempDir Work;
    Outcome Run(const char* program, std::vector<std::string> args, const std::string& input = "") {
        FaultRun run;
        run.Program = program;
        run.Args = std::move(args);
        run.Directory = Work.Path();
        run.Input = input;
        return RunFault(run);
    }
    // Standard input from a file: more than a pipe holds.
    Outcome RunOn(const std::string& input, std::vector<std::string> args) {
        WriteFileBytes(Work / "input.bin", input);
        FaultRun run;
        run.Args = std::move(args);
        run.Directory = Work.Path();
        run.Prefix = {"sh", "-c", "exec \"$@\" <input.bin", "sh"};
        return RunFault(run);
    }
    std::string File(const std::string& name) { return ReadFileBytes(Work / name); }
};

TEST_F(Utf8Forms, EveryFormConvertsTheLettersBeyondAscii) {
    mkdir((Work / "sub").c_str(), 0755);
    struct {
        const char* What;
        const char* Program;
        std::vector<std::string> Args;
        std::string Input;
        std::string Out;  // what standard output ends with
        std::vector<std::pair<std::string, std::string>> Files;  // after the run
    } cases[] = {
        {"in place", CASECONV_PATH, {"-8", "u", "a.txt"}, "", "", {{"a.txt", Up}}},
        {"a copy", CASECONV_PATH, {"--utf8", "d", "sub/b.txt"}, "", "", {{"b.txt", Down}, {"sub/b.txt", Text}}},
        {"an output", CASECONV_PATH, {"-8", "m", "a.txt", "out.txt"}, "", "", {{"a.txt", Text}, {"out.txt", Mixed}}},
        {"the filter", CASECONV_PATH, {"--utf8", "u", "-"}, Text, Up, {}},
        {"the filter into a file", CASECONV_PATH, {"-8", "d", "-", "out.txt"}, Text, "", {{"out.txt", Down}}},
        {"mixcase", MIXCASE_PATH, {"--utf8", "a.txt"}, "", "", {{"a.txt", Mixed}}},
        {"mixcase's filter", MIXCASE_PATH, {"-8", "-"}, Text, Mixed, {}},
        {"the batch", CASECONV_PATH, {"-i", "-8", "u", "--", "a.txt", "sub/b.txt"}, "", "",
         {{"a.txt", Up}, {"sub/b.txt", Up}}},
        {"mixcase's batch", MIXCASE_PATH, {"-8", "-i", "a.txt"}, "", "", {{"a.txt", Mixed}}},
        {"the picker, the mode asked", CASECONV_PATH, {"--utf8"}, "1\rd\x1b", "", {{"a.txt", Down}}},
        {"mixcase's picker", MIXCASE_PATH, {"-8"}, "1\r\x1b", "", {{"a.txt", Mixed}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.What);
        WriteFileBytes(Work / "a.txt", Text);
        WriteFileBytes(Work / "sub/b.txt", Text);
        unlink((Work / "b.txt").c_str());
        unlink((Work / "out.txt").c_str());
        Outcome o = Run(c.Program, c.Args, c.Input);
        EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Err;
        EXPECT_EQ(o.Result.Err, "");
        if (!c.Out.empty()) {
            EXPECT_EQ(o.Result.Out, c.Out);
        }
        for (auto& [name, bytes] : c.Files) EXPECT_EQ(File(name), bytes) << name;
        EXPECT_EQ(o.Sanitizer, "");
    }
}

// Where a chunk ends inside a character, and where a hole follows the
// start of one, the file comes out as the same bytes through the filter,
// every byte kept.
TEST_F(Utf8Forms, ACharacterAcrossAChunkOrBesideAHole) {
    std::string across(ChunkSize - 1, 'x');
    across += "éé";
    across.insert(0, " ");
    across += "\xe2\x82";  // cut off by the end
    WriteFileBytes(Work / "across.txt", across);

    int fd = open((Work / "sparse.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string block(4095, 'x');
    block += "\xc3";
    ASSERT_EQ(pwrite(fd, block.data(), block.size(), 0), static_cast<ssize_t>(block.size()));
    const std::string after = "\xa9 é";
    ASSERT_EQ(pwrite(fd, after.data(), after.size(), 1 << 20), static_cast<ssize_t>(after.size()));
    close(fd);
    std::string sparse = File("sparse.txt");

    for (const char* name : {"across.txt", "sparse.txt"}) {
        SCOPED_TRACE(name);
        std::string before = File(name);
        for (const char* mode : {"u", "m"}) {
            Outcome filter = RunOn(before, {"-8", mode, "-"});
            ASSERT_EQ(filter.Result.ExitCode, 0) << filter.Result.Err;
            ASSERT_EQ(filter.Result.Out.size(), before.size());
            WriteFileBytes(Work / "copy.txt", before);
            if (std::string(name) == "sparse.txt") {
                // The copy keeps the hole, so the file takes the sparse walk.
                ASSERT_EQ(truncate((Work / "copy.txt").c_str(), 0), 0);
                fd = open((Work / "copy.txt").c_str(), O_WRONLY);
                ASSERT_EQ(pwrite(fd, block.data(), block.size(), 0), static_cast<ssize_t>(block.size()));
                ASSERT_EQ(pwrite(fd, after.data(), after.size(), 1 << 20), static_cast<ssize_t>(after.size()));
                close(fd);
            }
            Outcome file = Run(CASECONV_PATH, {"--utf8", mode, "copy.txt"});
            EXPECT_EQ(file.Result.ExitCode, 0) << file.Result.Err;
            EXPECT_TRUE(File("copy.txt") == filter.Result.Out) << mode;
        }
    }
    Outcome up = RunOn(across, {"-8", "u", "-"});
    EXPECT_EQ(up.Result.Out.substr(ChunkSize), "ÉÉ\xe2\x82");
    Outcome mixed = RunOn(sparse, {"-8", "m", "-"});
    EXPECT_EQ(mixed.Result.Out.substr(4095), "\xc3" + std::string((1 << 20) - 4096, '\0') + "\xa9 É");
}

// A file read in blocks of many chunks: a line cut at every edge (between
// two chunks of a block, before a block's short last chunk, between two
// blocks) at a different place each time, through every form. Each line
// starts a word and ends every character and sigma, so the text comes out
// as its line converted alone, once a line; its size is no whole number
// of pages.
TEST_F(Utf8Forms, EveryEdgeOfABlockCutsALineAnywhere) {
    const std::string line = "ΟΔΟΣ wORLD é\xf0\x90\x90\x80 o'NEIL ﬁ ΑΣ.\n";  // 39 bytes; 𐐀 is four
    std::string text;
    while (text.size() < (1u << 20)) text += line;
    ASSERT_NE(text.size() % 4096, 0u);
    ASSERT_GT(text.size(), 4u * ChunkSize + 4096);
    WriteFileBytes(Work / "text.txt", text);
    for (std::vector<std::string> options : {std::vector<std::string>{"-8"}, {"--full"}}) {
        for (const char* mode : {"u", "d", "m"}) {
            std::string context = options[0] + " " + mode;
            std::vector<std::string> filter = options;
            filter.insert(filter.end(), {mode, "-"});
            Outcome alone = RunOn(line, filter);
            ASSERT_EQ(alone.Result.ExitCode, 0) << context << alone.Result.Err;
            std::string want;
            while (want.size() < text.size() / line.size() * alone.Result.Out.size()) want += alone.Result.Out;

            Outcome fromFile = RunOn(text, filter);
            EXPECT_TRUE(fromFile.Result.Out == want) << context << ": standard input a file";
            FaultRun piped;
            piped.Args = filter;
            piped.Directory = Work.Path();
            piped.Prefix = {"sh", "-c", "cat text.txt | exec \"$@\"", "sh"};
            EXPECT_TRUE(RunFault(piped).Result.Out == want) << context << ": standard input a pipe";
            std::vector<std::string> copy = options;
            copy.insert(copy.end(), {mode, "text.txt", "copy.txt"});
            EXPECT_EQ(Run(CASECONV_PATH, copy).Result.ExitCode, 0) << context;
            EXPECT_TRUE(File("copy.txt") == want) << context << ": a copy";
            WriteFileBytes(Work / "same.txt", text);
            std::vector<std::string> inPlace = options;
            inPlace.insert(inPlace.end(), {mode, "same.txt"});
            EXPECT_EQ(Run(CASECONV_PATH, inPlace).Result.ExitCode, 0) << context;
            EXPECT_TRUE(File("same.txt") == want) << context << ": in place";
        }
    }
}

// A capital sigma at the end of a chunk and before a hole takes its form
// from what follows it there.
TEST_F(Utf8Forms, ASigmaAtAChunksEndWaitsForWhatFollows) {
    // The first chunk ends with a sigma before a letter, the text with one.
    std::string text = std::string(ChunkSize - 4, 'X') + "ΑΣ" + "Α ΑΣ";
    WriteFileBytes(Work / "a.txt", text);
    Outcome down = Run(CASECONV_PATH, {"-8", "d", "a.txt"});
    ASSERT_EQ(down.Result.ExitCode, 0) << down.Result.Err;
    EXPECT_EQ(File("a.txt"), std::string(ChunkSize - 4, 'x') + "ασα ας");
    std::string got;

    // A hole after a sigma ends its word.
    int fd = open((Work / "sparse.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string block(4094, 'x');
    block += "Σ";
    ASSERT_EQ(pwrite(fd, block.data(), block.size(), 0), static_cast<ssize_t>(block.size()));
    ASSERT_EQ(pwrite(fd, "A", 1, 1 << 20), 1);
    close(fd);
    Outcome sparse = Run(CASECONV_PATH, {"-8", "d", "sparse.txt"});
    ASSERT_EQ(sparse.Result.ExitCode, 0) << sparse.Result.Err;
    got = File("sparse.txt");
    EXPECT_EQ(got.substr(4094, 2), "ς");
    EXPECT_EQ(got.size(), (1u << 20) + 1);
}

// --full changes the text's length: in place, through a batch (which
// leaves a file alone whose text stays), through a pipe in two writes and
// over a file with holes, every byte of the new text is there.
TEST_F(Utf8Forms, TheFullMappingsChangeTheLength) {
    const std::string text = "straße ﬁne ŉ\n";
    const std::string up = "STRASSE FINE ʼN\n";
    std::string big;
    while (big.size() < 3 * static_cast<size_t>(ChunkSize)) big += text;
    std::string bigUp;
    while (bigUp.size() < big.size() / text.size() * up.size()) bigUp += up;

    WriteFileBytes(Work / "a.txt", big);
    Outcome inPlace = Run(CASECONV_PATH, {"--full", "u", "a.txt"});
    EXPECT_EQ(inPlace.Result.ExitCode, 0) << inPlace.Result.Err;
    EXPECT_TRUE(File("a.txt") == bigUp);

    WriteFileBytes(Work / "a.txt", big);
    WriteFileBytes(Work / "same.txt", "NOTHING CHANGES HERE\n");
    struct stat before{}, after{};
    ASSERT_EQ(stat((Work / "same.txt").c_str(), &before), 0);
    Outcome batch = Run(CASECONV_PATH, {"-i", "--full", "u", "a.txt", "same.txt"});
    EXPECT_EQ(batch.Result.ExitCode, 0) << batch.Result.Err;
    EXPECT_TRUE(File("a.txt") == bigUp);
    ASSERT_EQ(stat((Work / "same.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the unchanged file is left as it is";
    EXPECT_EQ(File("same.txt"), "NOTHING CHANGES HERE\n");

    // Unchanged for a whole chunk and more, then one letter grows.
    std::string late = std::string(ChunkSize + 100, 'X') + "ß";
    WriteFileBytes(Work / "late.txt", late);
    Outcome lateBatch = Run(CASECONV_PATH, {"-i", "--full", "u", "late.txt"});
    EXPECT_EQ(lateBatch.Result.ExitCode, 0) << lateBatch.Result.Err;
    EXPECT_TRUE(File("late.txt") == std::string(ChunkSize + 100, 'X') + "SS");

    // The one letter that grows, cut in two by the first chunk's end.
    WriteFileBytes(Work / "cut.txt", std::string(ChunkSize - 1, 'x') + "ßx");
    Outcome cut = Run(CASECONV_PATH, {"--full", "u", "cut.txt"});
    EXPECT_EQ(cut.Result.ExitCode, 0) << cut.Result.Err;
    EXPECT_TRUE(File("cut.txt") == std::string(ChunkSize - 1, 'X') + "SSX");

    int fd = open((Work / "sparse.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "ß", 2, 0), 2);
    ASSERT_EQ(pwrite(fd, "ß", 2, 1 << 20), 2);
    close(fd);
    Outcome sparse = Run(CASECONV_PATH, {"--full", "u", "sparse.txt"});
    EXPECT_EQ(sparse.Result.ExitCode, 0) << sparse.Result.Err;
    EXPECT_TRUE(File("sparse.txt") == "SS" + std::string((1 << 20) - 2, '\0') + "SS");

    Outcome turkish = Run(CASECONV_PATH, {"--lang=tr", "u", "-"}, "istanbul ıiIİ\n");
    EXPECT_EQ(turkish.Result.ExitCode, 0) << turkish.Result.Err;
    EXPECT_EQ(turkish.Result.Out, "İSTANBUL IİIİ\n");
    Outcome azeri = Run(MIXCASE_PATH, {"--lang=az", "-"}, "IĞDIR izmir\n");
    EXPECT_EQ(azeri.Result.Out, "Iğdır İzmir\n");
}

// The text goes out a whole number of pages a write but the last in every
// form, though UTF-8 holds a cut character back to the next chunk and
// --full's text changes its length: each write's count as strace saw it.
// The file in place starts with text that does not change, copied out
// when the first change comes.
TEST_F(Utf8Forms, EveryWriteButTheLastIsWholePages) {
    SKIP_UNLESS_STRACE();
    const std::string line = "straße ΐ ﬁne ŉ x\n";  // longer in Upcase, as long in Downcase
    std::string text;
    while (text.size() < (1u << 20) + 1000) text += line;
    WriteFileBytes(Work / "text.txt", text);
    const std::string unchanged = std::string(70001, 'X') + text;
    struct {
        const char* What;
        std::vector<std::string> Args;
        const char* Out;    // the file written, at its own name or by a scratch file
        const char* Shell;  // the standard streams the program is run with, or none
    } cases[] = {
        {"--full u, an output", {"--full", "u", "text.txt", "out.txt"}, "out.txt", nullptr},
        {"--full d, an output", {"--full", "d", "text.txt", "out.txt"}, "out.txt", nullptr},
        {"-8 u, an output", {"-8", "u", "text.txt", "out.txt"}, "out.txt", nullptr},
        {"-8 m, in place", {"-8", "m", "in.txt"}, "in.txt", nullptr},
        {"-8 u in place, unchanged at first", {"-8", "u", "in.txt"}, "in.txt", nullptr},
        {"-8 u, the batch", {"-i", "-8", "u", "--", "in.txt"}, "in.txt", nullptr},
        {"-8 u, the filter from a file into a file", {"-8", "u", "-", "out.txt"}, "out.txt", "exec \"$@\" <text.txt"},
        // A pipe into a named output: no one sees the text before it takes its name.
        {"-8 u, the filter from a pipe into a file", {"-8", "u", "-", "out.txt"}, "out.txt",
         "mkfifo pipe && { cat text.txt >pipe & exec \"$@\" <pipe; }"},
        {"-8 u, the filter from a file", {"-8", "u", "-"}, "redirected.txt", "exec \"$@\" <text.txt >redirected.txt"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.What);
        WriteFileBytes(Work / "in.txt", std::string(c.What).find("unchanged") != std::string::npos ? unchanged : text);
        unlink((Work / "out.txt").c_str());
        unlink((Work / "pipe").c_str());
        std::string trace = Work / "trace";
        FaultRun run;
        run.Args = c.Args;
        run.Directory = Work.Path();
        // The scratch file, or the file standard output was opened on.
        std::string traced = std::string(c.Out) == "redirected.txt" ? Work / c.Out : Work / TracedScratch;
        run.Prefix = StracePrefix(trace, {traced}, {"trace=write,writev"});
        if (c.Shell != nullptr) run.Prefix.insert(run.Prefix.end(), {"sh", "-c", c.Shell, "sh"});
        run.UnderStrace = true;
        Outcome o = RunFault(run);
        ASSERT_EQ(o.Result.ExitCode, 0) << o.Result.Err;
        std::vector<long> counts;
        std::istringstream lines(ReadFileBytes(trace));
        for (std::string call; std::getline(lines, call);) {
            size_t equals = call.rfind(" = ");
            if (call.find("write") != std::string::npos && equals != std::string::npos)
                counts.push_back(std::stol(call.substr(equals + 3)));
        }
        long total = 0;
        for (size_t k = 0; k < counts.size(); ++k) {
            if (k + 1 < counts.size()) {
                EXPECT_EQ(counts[k] % 4096, 0) << "write " << k << " of " << counts.size();
            }
            total += counts[k];
        }
        EXPECT_EQ(static_cast<size_t>(total), File(c.Out).size());
        EXPECT_GT(counts.size(), 4u);
        unlink(trace.c_str());
    }
}

// A language without rules of its own is refused before anything is read.
TEST_F(Utf8Forms, AnotherLanguageIsRefused) {
    WriteFileBytes(Work / "a.txt", Text);
    for (std::vector<std::string> args : {std::vector<std::string>{"--lang=de", "u", "a.txt"},
                                          std::vector<std::string>{"-i", "--lang=", "u", "a.txt"}}) {
        Outcome o = Run(CASECONV_PATH, args);
        EXPECT_EQ(o.Result.ExitCode, 1);
        EXPECT_NE(o.Result.Err.find("not a language with case rules of its own: tr or az"), std::string::npos) << o.Result.Err;
        EXPECT_EQ(File("a.txt"), Text);
    }
}

// Through a pipe, a letter whose form waits for what follows (a sigma, a
// Turkish I before a dot above) waits for the second write; the letters
// before it do not.
TEST_F(Utf8Forms, ThroughAPipeInTwoWrites) {
    struct {
        std::vector<const char*> Args;
        std::string First, Shown, Second, Out;
    } cases[] = {
        {{"-8", "m", "-"}, "ΟΔΟΣ", "Οδο", "’. ΑΣ\n", "Οδος’. Ας\n"},
        {{"--full", "d", "-"}, "STRASSE ΟΔΟΣ", "strasse οδο", " ΑΣΑ\n", "strasse οδος ασα\n"},
        {{"--lang=tr", "d", "-"}, "ISTANBUL I", "ıstanbul ", "\xcc\x87\n", "ıstanbul i\n"},
    };
    for (auto& c : cases) {
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        for (int end : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, end);
        std::vector<char*> argv = {const_cast<char*>(CASECONV_PATH)};
        for (const char* a : c.Args) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, CASECONV_PATH, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        ASSERT_EQ(write(in[1], c.First.data(), c.First.size()), static_cast<ssize_t>(c.First.size()));
        std::string shown;
        char bytes[256];
        while (shown.size() < c.Shown.size()) {
            pollfd ready{out[0], POLLIN, 0};
            if (poll(&ready, 1, 20000) != 1) break;
            ssize_t n = read(out[0], bytes, sizeof bytes);
            if (n <= 0) break;
            shown.append(bytes, static_cast<size_t>(n));
        }
        EXPECT_EQ(shown, c.Shown);
        ASSERT_EQ(write(in[1], c.Second.data(), c.Second.size()), static_cast<ssize_t>(c.Second.size()));
        close(in[1]);
        for (ssize_t n; (n = read(out[0], bytes, sizeof bytes)) > 0;) shown.append(bytes, static_cast<size_t>(n));
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(shown, c.Out);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

}  // namespace
