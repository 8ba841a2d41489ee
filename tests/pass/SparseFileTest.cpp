// Sources with holes: the output gets the same holes, and the same bytes
// as the conversion of a copy with every zero written out.
#include "support/ProgramRun.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr long long MiB = 1 << 20;
constexpr long long Slack = 64 << 10;  // the block sizes a file system may round to

struct Layout {
    const char* Name;
    long long Size;
    std::vector<std::pair<long long, std::string>> Data;  // offset, bytes
};

std::string Filled(size_t size) {
    static const std::string Words = "x-ray o'NEIL hello WORLD don't STOP\n";
    std::string text;
    while (text.size() < size) text += Words;
    return text.substr(text.size() - size);  // ends as Words ends
}

// "hello" ends exactly where the hole begins: after the hole, "world" starts
// a word, as it does after zero bytes.
const std::string EndsInAWord = Filled(4096 - 6) + "hello";

const Layout Layouts[] = {
    {"HoleAtTheStartAndTheEnd", 4 * MiB, {{2 * MiB, "hello WORLD don't"}}},
    {"HoleBetweenWords", 2 * MiB + 64 * 1024, {{MiB - 4095, EndsInAWord}, {2 * MiB, "world DON'T" + Filled(64 * 1024 - 11)}}},
    {"HoleAtTheEnd", 3 * MiB, {{0, Filled(64 * 1024)}}},
    {"NothingButAHole", MiB, {}},
};

void MakeFile(const std::string& path, const Layout& layout, bool sparse) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    if (sparse) {
        ASSERT_EQ(ftruncate(fd, layout.Size), 0);
        for (auto& [at, bytes] : layout.Data)
            ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    } else {
        std::string all(static_cast<size_t>(layout.Size), '\0');
        for (auto& [at, bytes] : layout.Data) all.replace(static_cast<size_t>(at), bytes.size(), bytes);
        ASSERT_EQ(write(fd, all.data(), all.size()), static_cast<ssize_t>(all.size()));
    }
    ASSERT_EQ(fsync(fd), 0);
    close(fd);
}

long long Allocated(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_blocks) * 512 : -1;
}

long long AllowedDifference(long long blocks) { return std::max(blocks / 100, Slack); }

struct SparseFile : ::testing::Test {
    TempDir Work;
    ProgramResult Run(const char* program, const std::vector<std::string>& args) {
        ProgramOptions options;
        options.Directory = Work.Path();
        return RunProgramProcess(program, args, options);
    }
    void SetUp() override {
        MakeFile(Work / "probe", Layouts[0], true);
        SKIP_UNLESS(Allocated(Work / "probe") < Layouts[0].Size, "the temporary directory's file system keeps no holes");
        unlink((Work / "probe").c_str());
    }
};

// In place and into a copy, in Mixedcase and Upcase: the bytes of the
// conversion of a dense copy, and no more blocks than the source has.
TEST_F(SparseFile, HolesStayHolesAndTheBytesAreTheDenseConversions) {
    struct Form {
        const char* Program;
        std::string Source;
        std::vector<std::string> Args;
        std::string Output;
        std::vector<std::string> DenseArgs;  // the same conversion of dense.img into dense-out.img
    } forms[] = {
        {CASECONV_PATH, "s.img", {"m", "s.img"}, "s.img", {"m", "dense.img", "dense-out.img"}},
        {MIXCASE_PATH, "s.img", {"s.img", "copy.img"}, "copy.img", {"dense.img", "dense-out.img"}},
        {CASECONV_PATH, "sub/s.img", {"u", "sub/s.img"}, "s.img", {"u", "dense.img", "dense-out.img"}},
    };
    mkdir((Work / "sub").c_str(), 0755);
    for (const Layout& layout : Layouts) {
        for (const Form& form : forms) {
            std::string context = std::string(layout.Name) + ", " + form.Args[0] + " " + form.Args.back();
            MakeFile(Work / "dense.img", layout, false);
            ASSERT_EQ(Run(form.Program, form.DenseArgs).ExitCode, 0) << context;

            MakeFile(Work / form.Source, layout, true);
            long long before = Allocated(Work / form.Source);
            ProgramResult r = Run(form.Program, form.Args);
            EXPECT_EQ(r.ExitCode, 0) << context;
            std::string converted = ReadFileBytes(Work / form.Output);
            EXPECT_EQ(converted.size(), static_cast<size_t>(layout.Size)) << context;
            EXPECT_TRUE(converted == ReadFileBytes(Work / "dense-out.img")) << context << ": the bytes differ";
            long long after = Allocated(Work / form.Output);
            EXPECT_LE(std::llabs(after - before), AllowedDifference(before))
                << context << ": " << before << " bytes allocated before, " << after << " after";
            if (std::string(layout.Name) == "HoleBetweenWords" && form.Args[0] != "u") {
                EXPECT_EQ(converted.substr(2 * MiB, 11), "World Don't") << context;
            }
            for (const char* name : {"dense.img", "dense-out.img", "copy.img", "s.img", "sub/s.img"})
                unlink((Work / name).c_str());
            EXPECT_EQ(ListDirectory(Work.Path()), std::vector<std::string>{"sub"}) << context;
        }
    }
}

// Standard output takes every byte, holes as zeros.
TEST_F(SparseFile, StandardOutputGetsEveryByte) {
    const Layout& layout = Layouts[1];
    MakeFile(Work / "s.img", layout, true);
    ProgramResult r = Run(MIXCASE_PATH, {"s.img", "-"});
    EXPECT_EQ(r.ExitCode, 0);
    ASSERT_EQ(r.Out.size(), static_cast<size_t>(layout.Size));
    EXPECT_EQ(r.Out.substr(MiB - 5, 5), "Hello");
    EXPECT_EQ(r.Out.substr(MiB, 4), std::string(4, '\0'));
    EXPECT_EQ(r.Out.substr(2 * MiB, 11), "World Don't");
}

}  // namespace
