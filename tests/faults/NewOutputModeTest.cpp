// A new output's permission bits: its source's less the umask, as a copy by
// cp has them, so a copy is never more readable than its source; text from
// standard input has no source and gets 0666 less the umask.
#include "faults/FaultHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

unsigned ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string Octal(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

// The program under sh, with the umask given.
Outcome RunWithUmask(unsigned umask, const std::vector<std::string>& args, const std::string& directory,
                     const std::string& input = {}) {
    FaultRun run;
    run.Args = args;
    run.Directory = directory;
    run.Input = input;
    run.Prefix = {"sh", "-c", "umask " + Octal(umask) + " && exec \"$@\"", "sh"};
    return RunFault(run);
}

TEST(NewOutputMode, IsTheSourcesLessTheUmask) {
    struct Form {
        const char* Name;
        std::vector<std::string> Args;
        const char* Output;
    } forms[] = {
        {"copy into the current directory", {"u", "sub/s.txt"}, "s.txt"},
        {"third parameter", {"u", "sub/s.txt", "new.txt"}, "new.txt"},
    };
    for (unsigned umask : {022u, 077u}) {
        for (unsigned source : {0600u, 0640u, 0755u}) {
            for (const Form& f : forms) {
                std::string context = std::string(f.Name) + ", source " + Octal(source) + ", umask " + Octal(umask);
                TempDir dir;
                mkdir((dir / "sub").c_str(), 0755);
                WriteFileBytes(dir / "sub/s.txt", "some text\n");
                chmod((dir / "sub/s.txt").c_str(), source);
                Outcome o = RunWithUmask(umask, f.Args, dir.Path());
                ASSERT_TRUE(o.Succeeded()) << context << ": " << o.Result.Out;
                EXPECT_EQ(ReadFileBytes(dir / f.Output), "SOME TEXT\n") << context;
                EXPECT_EQ(Octal(ModeOf(dir / f.Output)), Octal(source & ~umask)) << context;
                EXPECT_EQ(o.Sanitizer, "") << context;
            }
        }
        TempDir dir;
        Outcome o = RunWithUmask(umask, {"d", "-", "new.txt"}, dir.Path(), "SOME TEXT\n");
        ASSERT_TRUE(o.Succeeded()) << "filter, umask " << Octal(umask) << ": " << o.Result.Out;
        EXPECT_EQ(ReadFileBytes(dir / "new.txt"), "some text\n");
        EXPECT_EQ(Octal(ModeOf(dir / "new.txt")), Octal(0666 & ~umask)) << "filter, umask " << Octal(umask);
    }
}

}  // namespace
