// --utf8 (-8) in every form of the real programs: the named file, the
// copy, the output, the filter, the batch, the picker and mixcase; a
// character across the chunk boundary and beside a hole.
#include "convert/ConvBuffer.h"
#include "faults/FaultHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The four texts are equally long in bytes. ß is the same in all of them, and ǆ takes its title
// form ǅ in Mixed alone, where the letters after the apostrophe are small because it does not end
// the word.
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
        // The last sh becomes $0, so the words put after it are "$@". The redirection is relative
        // to Directory, where input.bin was just written, and exec puts the program in the shell's
        // place.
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
        // Earlier cases convert these files or leave outputs behind. Each case starts again from
        // the same two texts, and a b.txt or out.txt found after the run is its own.
        WriteFileBytes(Work / "a.txt", Text);
        WriteFileBytes(Work / "sub/b.txt", Text);
        unlink((Work / "b.txt").c_str());
        unlink((Work / "out.txt").c_str());
        Outcome o = Run(c.Program, c.Args, c.Input);
        EXPECT_EQ(o.Result.ExitCode, 0) << o.Result.Err;
        EXPECT_EQ(o.Result.Err, "");
        // An empty Out leaves standard output unchecked, as in the picker cases.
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
    // With the space in front, the two é begin at offset ChunkSize.
    across.insert(0, " ");
    across += "\xe2\x82";  // cut off by the end
    WriteFileBytes(Work / "across.txt", across);

    int fd = open((Work / "sparse.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // 4095 letters and the first byte of é fill offsets 0 to 4095. Its second byte, \xa9, goes to
    // 1 << 20, and the gap between reads as zeros; joined over the gap, the two would make a
    // letter.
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
            // A changed letter keeps its length in bytes, so the sizes must agree.
            ASSERT_EQ(filter.Result.Out.size(), before.size());
            WriteFileBytes(Work / "copy.txt", before);
            if (std::string(name) == "sparse.txt") {
                // The copy keeps the hole, so the file takes the sparse walk.
                ASSERT_EQ(truncate((Work / "copy.txt").c_str(), 0), 0);
                fd = open((Work / "copy.txt").c_str(), O_WRONLY);
                // Only the two ends are written, so offsets 4096 to 1048575 stay a hole while the
                // content is again that of before.
                ASSERT_EQ(pwrite(fd, block.data(), block.size(), 0), static_cast<ssize_t>(block.size()));
                ASSERT_EQ(pwrite(fd, after.data(), after.size(), 1 << 20), static_cast<ssize_t>(after.size()));
                close(fd);
            }
            Outcome file = Run(CASECONV_PATH, {"--utf8", mode, "copy.txt"});
            EXPECT_EQ(file.Result.ExitCode, 0) << file.Result.Err;
            // Compared as a bool, so that a difference prints the mode and not a megabyte of text.
            EXPECT_TRUE(File("copy.txt") == filter.Result.Out) << mode;
        }
    }
    // The loop shows only that the filter and the file agree; here the filter is held to bytes
    // spelled out in the test.
    Outcome up = RunOn(across, {"-8", "u", "-"});
    EXPECT_EQ(up.Result.Out.substr(ChunkSize), "ÉÉ\xe2\x82");
    Outcome mixed = RunOn(sparse, {"-8", "m", "-"});
    // The zeros number 1048576 - 4096 = 1044480. Neither half of the split é is a letter, so both
    // stay, and the é after the space starts a word.
    EXPECT_EQ(mixed.Result.Out.substr(4095), "\xc3" + std::string((1 << 20) - 4096, '\0') + "\xa9 É");
}

// A capital sigma at the end of a chunk, of a read from a pipe and before
// a hole takes its form from what follows it there.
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

    // Through a pipe: the sigma waits for the second write, the letters
    // before it do not.
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    for (int end : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, end);
    const char* argv[] = {CASECONV_PATH, "-8", "m", "-", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, CASECONV_PATH, &actions, nullptr, const_cast<char* const*>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    std::string first = "ΟΔΟΣ";
    ASSERT_EQ(write(in[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    std::string shown;
    while (shown.size() < 6) {
        pollfd ready{out[0], POLLIN, 0};
        if (poll(&ready, 1, 20000) != 1) break;
        char bytes[64];
        ssize_t n = read(out[0], bytes, sizeof bytes);
        if (n <= 0) break;
        shown.append(bytes, static_cast<size_t>(n));
    }
    EXPECT_EQ(shown, "Οδο");
    std::string second = "’. ΑΣ\n";
    ASSERT_EQ(write(in[1], second.data(), second.size()), static_cast<ssize_t>(second.size()));
    close(in[1]);
    char bytes[64];
    for (ssize_t n; (n = read(out[0], bytes, sizeof bytes)) > 0;) shown.append(bytes, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(shown, "Οδος’. Ας\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
