// A new output's permission bits: its source's less the umask, as a copy by
// cp has them, so a copy is never more readable than its source; text from
// standard input has no source and gets 0666 less the umask. Nor does the
// copy's directory widen it: its group and ACL are the source's.
#include "faults/FaultHarness.h"
#include "support/SharedTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

namespace {

struct Reader {
    unsigned Uid, Gid;
    unsigned Also = 0;  // a group it is in besides, when not 0
};

// Runs a command as the reader, in no other group.
ProgramResult RunAs(const Reader& reader, const std::string& program, const std::vector<std::string>& args) {
    ProgramOptions options;
    options.Prefix = {"setpriv", "--reuid=" + std::to_string(reader.Uid), "--regid=" + std::to_string(reader.Gid)};
    if (reader.Also != 0) options.Prefix.push_back("--groups=" + std::to_string(reader.Also));
    else options.Prefix.push_back("--clear-groups");
    return RunProgramProcess(program, args, options);
}

std::string AccessAcl(const std::string& path) {
    return RunProgramProcess("getfacl", {"--omit-header", "--absolute-names", path}, {}).Out;
}

// The source cannot be read by Reader, so neither may its copy be, however
// the directory it goes into would widen it.
struct CopyCase {
    const char* What;
    unsigned SourceMode;
    const char* SourceAcl;     // setfacl -m entries, or none
    unsigned DirectoryMode;    // the copy's directory, with its group nogroup
    const char* DefaultAcl;    // setfacl -d -m entries for it, or none
    bool AsNobody;             // the copy made by nobody rather than root
    Reader Kept;
    unsigned CopyMode;
    unsigned CopyGroup;
};

constexpr unsigned Nobody = 65534, NoGroup = 65534, Daemon = 1, Adm = 4;

const CopyCase CopyCases[] = {
    {"the source's ACL keeps nobody out", 0644, "u:nobody:---", 0755, nullptr, false, {Nobody, NoGroup}, 0644, 0},
    {"a setgid directory's group", 0640, nullptr, 02775, nullptr, false, {Nobody, NoGroup}, 0640, 0},
    {"a directory's default ACL", 0640, nullptr, 0755, "u:nobody:r", false, {Nobody, NoGroup}, 0640, 0},
    // nobody may not give its copy root's group: the source kept root's
    // group out, so others are kept out of the copy too.
    {"a group the user cannot give", 0604, nullptr, 0755, nullptr, true, {Daemon, 0}, 0600, NoGroup},
    // An ACL entry kept adm out; in the copy's group too, it must not get
    // in by that group's entry.
    {"a group the user cannot give, an ACL keeping a group out", 0644, "g:adm:---", 0755, nullptr, true,
     {Daemon, NoGroup, Adm}, 0644, NoGroup},
};

TEST(NewOutput, IsReadableByNoOneWhoCannotReadItsSource) {
    SKIP_UNLESS(IsRoot(), "needs files of root's group and another user's, which only root can make");
    SKIP_UNLESS(HaveTool("setpriv") && HaveTool("setfacl"), "setpriv or setfacl is not installed");
    SharedTempDir dir;
    SKIP_UNLESS_REACHABLE(dir);
    chmod(dir.Path().c_str(), 0755);
    WriteFileBytes(dir / "probe", "");
    ProgramResult probe = RunProgramProcess("setfacl", {"-m", "u:65534:r", dir / "probe"}, {});
    SKIP_UNLESS(probe.ExitCode == 0, "the temporary directory every user can enter takes no ACL: " << probe.Err);
    unlink((dir / "probe").c_str());
    struct Form {
        const char* Name;
        std::vector<std::string> Args;
        const char* Directory;  // where it runs, in the work directory
    } forms[] = {
        {"copy into the current directory", {"u", "../src/s.txt"}, "out"},
        {"output parameter", {"u", "src/s.txt", "out/s.txt"}, ""},
    };
    for (const CopyCase& c : CopyCases) {
        for (const Form& f : forms) {
            std::string context = std::string(c.What) + ", " + f.Name;
            std::string work = dir / "w";
            mkdir(work.c_str(), 0755);
            mkdir((work + "/src").c_str(), 0755);
            std::string source = work + "/src/s.txt", out = work + "/out", copy = out + "/s.txt";
            WriteFileBytes(source, "private text\n");
            chmod(source.c_str(), c.SourceMode);
            if (c.SourceAcl) {
                ASSERT_EQ(RunProgramProcess("setfacl", {"-m", c.SourceAcl, source}, {}).ExitCode, 0);
            }
            mkdir(out.c_str(), 0755);
            ASSERT_EQ(chown(out.c_str(), c.AsNobody ? Nobody : 0, NoGroup), 0);
            if (c.AsNobody) {
                ASSERT_EQ(chown(work.c_str(), Nobody, NoGroup), 0);
            }
            chmod(out.c_str(), c.DirectoryMode);
            if (c.DefaultAcl) {
                ASSERT_EQ(RunProgramProcess("setfacl", {"-d", "-m", c.DefaultAcl, out}, {}).ExitCode, 0);
            }
            ASSERT_NE(RunAs(c.Kept, "cat", {source}).ExitCode, 0) << context << ": the source is readable";

            FaultRun run;
            run.Args = f.Args;
            run.Directory = work + "/" + f.Directory;
            run.Prefix = {"sh", "-c", "umask 022 && exec \"$@\"", "sh"};
            if (c.AsNobody) {
                std::vector<std::string> asNobody = UnprivilegedPrefix();
                run.Prefix.insert(run.Prefix.begin(), asNobody.begin(), asNobody.end());
            }
            Outcome o = RunFault(run);
            ASSERT_TRUE(o.Succeeded()) << context << ": " << o.Result.Out << o.Result.Err;
            EXPECT_EQ(ReadFileBytes(copy), "PRIVATE TEXT\n") << context;
            EXPECT_NE(RunAs(c.Kept, "cat", {copy}).ExitCode, 0) << context << ": the copy is readable";
            struct stat st;
            ASSERT_EQ(stat(copy.c_str(), &st), 0) << context;
            EXPECT_EQ(Octal(st.st_mode & 07777), Octal(c.CopyMode)) << context;
            EXPECT_EQ(st.st_gid, c.CopyGroup) << context;
            // The source's ACL entries where it has them; none taken from
            // the directory where it has none.
            if (!c.AsNobody) {
                EXPECT_EQ(AccessAcl(copy), AccessAcl(source)) << context;
            }
            EXPECT_EQ(ListDirectory(out), std::vector<std::string>{"s.txt"}) << context;
            EXPECT_EQ(o.Sanitizer, "") << context;
            dir.Remove(work);
        }
    }
}

// The source's ACL that this user may not read would be lost from the
// copy: no copy is made, and the line says why.
TEST(NewOutput, ASourceAclThatCannotBeReadMakesNoCopy) {
    SKIP_UNLESS_STRACE();
    SKIP_UNLESS(HaveTool("setfacl"), "setfacl is not installed");
    TempDir dir;
    std::string work = RealPath(dir.Path()) + "/w";  // as strace names the descriptors
    mkdir(work.c_str(), 0755);
    WriteFileBytes(work + "/src.txt", "private text\n");
    ProgramResult acl = RunProgramProcess("setfacl", {"-m", "u:65534:---", work + "/src.txt"}, {});
    SKIP_UNLESS(acl.ExitCode == 0, "this file system takes no ACL: " << acl.Err);
    for (const char* error : {"EPERM", "EACCES"}) {
        FaultRun run;
        run.Args = {"u", "src.txt", "copy.txt"};
        run.Directory = work;
        run.Prefix = StracePrefix(dir / "trace", {work + "/src.txt"}, {std::string("inject=fgetxattr:error=") + error});
        run.UnderStrace = true;
        Outcome o = RunFault(run);
        EXPECT_EQ(InjectedCount(ReadFileBytes(dir / "trace")), 1) << error;
        EXPECT_EQ(o.Result.ExitCode, 1) << error << "\n" << o.Result.Out;
        EXPECT_EQ(o.Result.Out, "Output file write error\n") << error;
        std::string reason = std::string(error) == "EPERM" ? "Operation not permitted" : "Permission denied";
        EXPECT_EQ(o.Result.Err, "caseconv: copy.txt: " + reason + "\n") << error;
        EXPECT_EQ(ListDirectory(work), std::vector<std::string>{"src.txt"}) << error;
        EXPECT_EQ(o.Sanitizer, "") << error;
    }
}

}  // namespace
