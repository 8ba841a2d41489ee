// The replaced file's extended attributes: user.* attributes and a POSIX
// ACL set with setfacl are on the new file after every form of the
// replacement; one that cannot be read or set, or an owner that cannot be
// given back, fails the pass and leaves the old file as it was, attributes
// and all.
#include "faults/FaultHarness.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Attributes = std::map<std::string, std::string>;

Attributes ReadAttributes(const std::string& path) {
    Attributes found;
    std::vector<char> names(65536), value(65536);
    ssize_t listed = llistxattr(path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < listed;) {
        std::string name(names.data() + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        ssize_t size = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (size >= 0) found[name] = std::string(value.data(), static_cast<size_t>(size));
    }
    return found;
}

bool SetAttribute(const std::string& path, const std::string& name, const std::string& value) {
    return setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

// A directory of the test's own that takes user attributes and ACLs: one
// under the system's temporary directory, or, where that file system takes
// none (tmpfs before Linux 6.6), one under the build directory on the disk.
class AttributeDirectory {
public:
    AttributeDirectory() {
        for (bool onDisk : {false, true}) {
            auto made = onDisk ? std::make_unique<TempDir>(TEST_BINARY_DIR) : std::make_unique<TempDir>();
            std::string probe = *made / "probe";
            WriteFileBytes(probe, "");
            bool takes = SetAttribute(probe, "user.probe", "1") &&
                         RunProgramProcess("setfacl", {"-m", "u:65534:r", probe}, {}).ExitCode == 0;
            unlink(probe.c_str());
            if (takes) {
                Dir = std::move(made);
                return;
            }
        }
    }
    // Empty when no file system here takes them.
    std::string Path() const { return Dir ? Dir->Path() : std::string(); }
    // Removes an entry and all below it, inside this directory.
    void Remove(const std::string& path) const { Dir->Remove(path); }

private:
    std::unique_ptr<TempDir> Dir;
};

const std::string Sample = "hello WORLD, don't stop\n";
const char* const NoAttributes = "no file system here takes user attributes and ACLs (or setfacl is missing)";

struct Replacement {
    const char* What;
    std::string Program;
    std::vector<std::string> Args;
};

const Replacement Forms[] = {
    {"in place", CASECONV_PATH, {"u", "a.txt"}},
    {"third parameter", CASECONV_PATH, {"u", "src.txt", "a.txt"}},
    {"through a link", CASECONV_PATH, {"u", "src.txt", "link.txt"}},
    {"mixcase", MIXCASE_PATH, {"a.txt"}},
};

// a.txt with user attributes (a binary value, an empty one, a long one),
// an ACL of named entries, and, as root, trusted.* and security.* ones;
// src.txt and link.txt beside it. The attributes it holds.
Attributes PlantAttributedFile(const std::string& work) {
    WriteFileBytes(work + "/a.txt", Sample);
    WriteFileBytes(work + "/src.txt", Sample);
    EXPECT_EQ(symlink("a.txt", (work + "/link.txt").c_str()), 0);
    chmod((work + "/a.txt").c_str(), 0640);
    SetAttribute(work + "/a.txt", "user.note", std::string("kept\0value\xff", 11));
    SetAttribute(work + "/a.txt", "user.empty", "");
    SetAttribute(work + "/a.txt", "user.long", std::string(2000, 'x'));
    if (IsRoot()) {
        SetAttribute(work + "/a.txt", "trusted.note", "root's");
        SetAttribute(work + "/a.txt", "security.note", "label");  // an LSM may refuse it: then it is not there
    }
    ProgramResult acl = RunProgramProcess("setfacl", {"-m", "u:65534:r,g:65534:rw", work + "/a.txt"}, {});
    EXPECT_EQ(acl.ExitCode, 0) << acl.Err;
    return ReadAttributes(work + "/a.txt");
}

unsigned ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(ReplacedFile, KeepsItsAttributesAndAcl) {
    AttributeDirectory dir;
    SKIP_UNLESS(!dir.Path().empty(), NoAttributes);
    for (const Replacement& form : Forms) {
        SCOPED_TRACE(form.What);
        std::string work = dir.Path() + "/w";
        fs::create_directory(work);
        Attributes before = PlantAttributedFile(work);
        ASSERT_TRUE(before.count("user.note") && before.count("system.posix_acl_access")) << "the plants took";
        unsigned mode = ModeOf(work + "/a.txt");
        FaultRun run;
        run.Program = form.Program;
        run.Args = form.Args;
        run.Directory = work;
        Outcome o = RunFault(run);
        EXPECT_TRUE(o.Succeeded()) << o.Result.Out;
        EXPECT_EQ(ReadFileBytes(work + "/a.txt"), Converted(Sample, form.Program == MIXCASE_PATH ? 'M' : 'U'));
        EXPECT_EQ(ReadAttributes(work + "/a.txt"), before);
        EXPECT_EQ(ModeOf(work + "/a.txt"), mode);
        EXPECT_EQ(ListDirectory(work), (std::vector<std::string>{"a.txt", "link.txt", "src.txt"}));
        EXPECT_EQ(o.Sanitizer, "");
        dir.Remove(work);
    }
}

// A directory's default ACL gives a new file named entries; the new text
// of a file that had none must not let those users in.
TEST(ReplacedFile, TakesNoAclFromItsDirectory) {
    AttributeDirectory dir;
    SKIP_UNLESS(!dir.Path().empty(), NoAttributes);
    std::string work = dir.Path() + "/w";
    fs::create_directory(work);
    WriteFileBytes(work + "/a.txt", Sample);
    chmod((work + "/a.txt").c_str(), 0640);
    SetAttribute(work + "/a.txt", "user.note", "kept");
    ProgramResult acl = RunProgramProcess("setfacl", {"-d", "-m", "u:65534:rw", work}, {});
    ASSERT_EQ(acl.ExitCode, 0) << acl.Err;
    Attributes before = ReadAttributes(work + "/a.txt");
    ASSERT_FALSE(before.count("system.posix_acl_access"));
    FaultRun run;
    run.Args = {"u", "a.txt"};
    run.Directory = work;
    Outcome o = RunFault(run);
    EXPECT_TRUE(o.Succeeded()) << o.Result.Out;
    EXPECT_EQ(ReadFileBytes(work + "/a.txt"), Converted(Sample, 'U'));
    EXPECT_EQ(ReadAttributes(work + "/a.txt"), before);
    EXPECT_EQ(ModeOf(work + "/a.txt"), 0640u);
}

// ramfs keeps no extended attributes at all: there is nothing to copy and
// no ACL to take away, and the file converts as anywhere else.
TEST(ReplacedFile, ConvertsOnAFileSystemWithoutAttributes) {
    SKIP_UNLESS(HaveTool("unshare"), "unshare is not installed");
    TempDir dir;
    std::string mount = dir / "mnt";
    mkdir(mount.c_str(), 0755);
    using Args = std::vector<std::string>;
    for (const Args& args : {Args{"u", "a.txt"}, Args{"u", "src.txt", "l.txt"}}) {
        FaultRun run;
        run.Args = args;
        run.Prefix = PrivateMountPrefix("mount -t ramfs ramfs \"$CC_MOUNT\" || exit 120\n"
                                        "cd \"$CC_MOUNT\" && printf 'hello there\\n' > a.txt || exit 121\n"
                                        "cp a.txt src.txt && ln -s a.txt l.txt || exit 121\n"
                                        "\"$@\"; status=$?\n"
                                        "cat a.txt > \"$CC_RESULT\"; ls -A > \"$CC_RESULT.list\"\n"
                                        "exit $status");
        run.Environment = {"CC_MOUNT=" + mount, "CC_RESULT=" + dir / "result"};
        Outcome o = RunFault(run);
        SKIP_UNLESS(o.Result.ExitCode != 120, "no ramfs in a private mount namespace here: " << o.Result.Err);
        EXPECT_TRUE(o.Succeeded()) << args.back() << ": " << o.Result.Out;
        EXPECT_EQ(ReadFileBytes(dir / "result"), "HELLO THERE\n") << args.back();
        EXPECT_EQ(ReadFileBytes(dir / "result.list"), "a.txt\nl.txt\nsrc.txt\n") << args.back();
    }
}

// Every fsetxattr of the pass failing in turn, then a read of the old
// file's attributes failing (also refused to this user, as an LSM may
// refuse it): each time the pass fails with the host's reason and the old
// file is the same file as before, with its bytes, owner, mode and
// attributes. A file system without attributes (EOPNOTSUPP, that is
// ENOTSUP, on the list) has none to copy.
TEST(ReplacedFile, AnAttributeThatCannotBeKeptFailsThePass) {
    SKIP_UNLESS_STRACE();
    AttributeDirectory dir;
    SKIP_UNLESS(!dir.Path().empty(), NoAttributes);
    struct Fault {
        std::string Inject;
        bool Fails;
        int Error;  // the reason the line gives
    };
    std::vector<Fault> faults;
    for (int n = 1; n <= 8; ++n)
        faults.push_back({"inject=fsetxattr:error=EACCES:when=" + std::to_string(n), true, EACCES});
    faults.push_back({"inject=flistxattr:error=EIO", true, EIO});
    faults.push_back({"inject=fgetxattr:error=EIO:when=1", true, EIO});
    faults.push_back({"inject=fgetxattr:error=EPERM:when=1", true, EPERM});
    faults.push_back({"inject=fgetxattr:error=EACCES:when=1", true, EACCES});
    faults.push_back({"inject=flistxattr:error=EOPNOTSUPP", false, 0});
    for (const char* form : {"in place", "through a link"}) {
        int setsRefused = 0;
        for (const Fault& fault : faults) {
            std::string context = std::string(form) + ", " + fault.Inject;
            std::string work = RealPath(dir.Path()) + "/w";  // as strace names the descriptors
            fs::create_directory(work);
            Attributes before = PlantAttributedFile(work);
            if (!fault.Fails) {
                for (const auto& [name, value] : before) removexattr((work + "/a.txt").c_str(), name.c_str());
                before = ReadAttributes(work + "/a.txt");
            }
            struct stat old;
            ASSERT_EQ(stat((work + "/a.txt").c_str(), &old), 0);
            std::string trace = dir.Path() + "/trace";
            FaultRun run;
            run.Args = std::string(form) == "in place" ? std::vector<std::string>{"u", "a.txt"}
                                                       : std::vector<std::string>{"u", "src.txt", "link.txt"};
            run.Directory = work;
            run.Prefix = StracePrefix(trace, {work + "/a.txt", work + "/" + TracedScratch}, {fault.Inject});
            run.UnderStrace = true;
            Outcome o = RunFault(run);
            int injected = InjectedCount(ReadFileBytes(trace));
            unlink(trace.c_str());
            struct stat now;
            ASSERT_EQ(stat((work + "/a.txt").c_str(), &now), 0) << context;
            EXPECT_EQ(o.Sanitizer, "") << context;
            EXPECT_EQ(ListDirectory(work), (std::vector<std::string>{"a.txt", "link.txt", "src.txt"})) << context;
            EXPECT_EQ(ReadAttributes(work + "/a.txt"), before) << context;
            EXPECT_EQ(now.st_mode, old.st_mode) << context;
            EXPECT_EQ(now.st_uid, old.st_uid) << context;
            EXPECT_EQ(now.st_gid, old.st_gid) << context;
            std::string bytes = ReadFileBytes(work + "/a.txt");
            dir.Remove(work);
            if (injected == 0) {
                // Fewer attributes than this round's count: the sweep is over.
                EXPECT_TRUE(o.Succeeded()) << context << "\n" << o.Result.Out;
                EXPECT_EQ(bytes, Converted(Sample, 'U')) << context;
                EXPECT_EQ(fault.Inject.rfind("inject=fsetxattr", 0), 0u) << context << ": nothing was injected";
                continue;
            }
            if (fault.Fails) {
                EXPECT_EQ(o.Result.Out, "Output file write error\n") << context;
                std::string named = std::string(form) == "in place" ? "a.txt" : "link.txt";
                EXPECT_EQ(o.Result.Err, "caseconv: " + named + ": " + std::strerror(fault.Error) + "\n") << context;
                EXPECT_EQ(o.Result.ExitCode, 1) << context;
                EXPECT_EQ(now.st_ino, old.st_ino) << context << ": the old file stays in its place";
                EXPECT_EQ(bytes, Sample) << context;
                if (fault.Inject.rfind("inject=fsetxattr", 0) == 0) ++setsRefused;
            } else {
                EXPECT_TRUE(o.Succeeded()) << context << "\n" << o.Result.Out;
                EXPECT_EQ(bytes, Converted(Sample, 'U')) << context;
            }
        }
        EXPECT_GE(setsRefused, 4) << form << ": each attribute and the ACL set, refused in turn";
    }
}

// A change of owner refused even to root (a user namespace, an NFS export
// that squashes root): the new text would be root's, so the pass fails
// with the host's reason and the old file stays, its owner too; the batch
// goes on with the next file.
TEST(ReplacedFile, AnOwnerThatCannotBeKeptFailsThePass) {
    SKIP_UNLESS(IsRoot(), "needs a file of another user, which only root can make");
    SKIP_UNLESS_STRACE();
    using Args = std::vector<std::string>;
    for (const Args& args : {Args{"u", "a.txt"}, Args{"-i", "u", "a.txt", "b.txt"}}) {
        std::string context = args[0];
        TempDir dir;
        std::string work = dir / "w";
        fs::create_directory(work);
        WriteFileBytes(work + "/a.txt", Sample);
        WriteFileBytes(work + "/b.txt", Sample);
        ASSERT_EQ(chown((work + "/a.txt").c_str(), UnprivilegedUid(), UnprivilegedUid()), 0);
        chmod((work + "/a.txt").c_str(), 0664);
        struct stat old;
        ASSERT_EQ(stat((work + "/a.txt").c_str(), &old), 0);
        FaultRun run;
        run.Args = args;
        run.Directory = work;
        run.Prefix = StracePrefix(dir / "trace", {}, {"trace=fchown", "inject=fchown:error=EPERM:when=1"});
        run.UnderStrace = true;
        Outcome o = RunFault(run);
        EXPECT_EQ(InjectedCount(ReadFileBytes(dir / "trace")), 1) << context;
        EXPECT_EQ(o.Result.ExitCode, 1) << context << "\n" << o.Result.Out;
        EXPECT_EQ(o.Result.Err, "caseconv: a.txt: Operation not permitted\n") << context;
        struct stat now;
        ASSERT_EQ(stat((work + "/a.txt").c_str(), &now), 0) << context;
        EXPECT_EQ(now.st_ino, old.st_ino) << context;
        EXPECT_EQ(now.st_uid, old.st_uid) << context;
        EXPECT_EQ(now.st_gid, old.st_gid) << context;
        EXPECT_EQ(now.st_mode, old.st_mode) << context;
        EXPECT_EQ(ReadFileBytes(work + "/a.txt"), Sample) << context;
        EXPECT_EQ(ReadFileBytes(work + "/b.txt"), args[0] == "-i" ? Converted(Sample, 'U') : Sample) << context;
        EXPECT_EQ(ListDirectory(work), (std::vector<std::string>{"a.txt", "b.txt"})) << context;
        EXPECT_EQ(o.Sanitizer, "") << context;
    }
}

}  // namespace
