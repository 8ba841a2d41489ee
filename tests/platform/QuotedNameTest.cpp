// A name quoted for a line on a terminal: left as it is where the shell
// and the terminal would act on nothing in it, else quoted so that the
// shell reads the very bytes back and no byte of the line is a control.
#include "platform/QuotedName.h"

#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Quoted(const std::string& name) {
    std::string out(QuotedNameMax(name.size()), '\0');
    out.resize(QuoteName(name, out.data()));
    return out;
}

bool HasControlByte(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

struct Case {
    std::string Name;
    std::string Shown;
};

// The forms `ls --quoting-style=shell-escape` shows for the same names in
// a UTF-8 locale; only the bidirectional controls, the overrides and the
// marks, which it may leave raw, are escaped here too, so that none can
// turn the line around.
const Case Cases[] = {
    {"notes.txt", "notes.txt"},
    {"-x.txt", "-x.txt"},
    {"a,b@c%d+e:f]g}", "a,b@c%d+e:f]g}"},
    {"x~#", "x~#"},
    {"caf\xc3\xa9 ok", "'caf\xc3\xa9 ok'"},
    {"caf\xc3\xa9", "caf\xc3\xa9"},
    {"", "''"},
    {"a b", "'a b'"},
    {"a=b", "'a=b'"},
    {"~x", "'~x'"},
    {"#x", "'#x'"},
    {"{", "'{'"},
    {"a$b", "'a$b'"},
    {"it's", "\"it's\""},
    {"it's $x", "'it'\\''s $x'"},
    {"a\nb", "'a'$'\\n''b'"},
    {"\x1b]2;x\a", "''$'\\033'']2;x'$'\\a'"},
    {"missing\x1b]2;PWNED\a\x1b[41mRED", "'missing'$'\\033'']2;PWNED'$'\\a\\033''[41mRED'"},
    {"tab\there", "'tab'$'\\t''here'"},
    {"x\x7fy", "'x'$'\\177''y'"},
    {"bad\xff\xfe", "'bad'$'\\377\\376'"},
    {"b\xc3", "'b'$'\\303'"},                   // a sequence cut short
    {"e\xc2\x9b" "x", "'e'$'\\302\\233''x'"},    // a C1 control (CSI)
    {"\x1b'x", "''$'\\033'\\''x'"},
    {"it's\tx", "'it'\\''s'$'\\t''x'"},
    {"z\xe2\x80\xaez", "'z'$'\\342\\200\\256''z'"},  // a right-to-left override
    {"a\xe2\x80\x8e" "b", "'a'$'\\342\\200\\216''b'"},      // left-to-right mark
    {"a\xe2\x80\x8f" "b", "'a'$'\\342\\200\\217''b'"},      // right-to-left mark
    {"a\xd8\x9c" "b", "'a'$'\\330\\234''b'"},              // Arabic letter mark
    {"\xe2\x80\x90\xd8\x9b", "\xe2\x80\x90\xd8\x9b"},          // their neighbours (U+2010, U+061B) print
};

TEST(QuotedName, EachNameAsTheShellReadsItBackWithNoControlByte) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Shown);
        std::string shown = Quoted(c.Name);
        EXPECT_EQ(shown, c.Shown);
        EXPECT_FALSE(HasControlByte(shown));
        EXPECT_LE(shown.size(), QuotedNameMax(c.Name.size()));
        // The shell gives back the very bytes.
        ProgramOptions options;
        options.Environment = {"LC_ALL=C"};
        ProgramResult r = RunProgramProcess("bash", {"-c", "printf %s " + shown}, options);
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(r.Out, c.Name);
    }
}

// The longest forms: a control after each printable byte, a quote after
// each control.
TEST(QuotedName, TheWorstNamesStayWithinTheirRoom) {
    std::string alternating, quotes;
    for (int i = 0; i < 100; ++i) {
        alternating += "a\x01";
        quotes += "\x01'";
    }
    for (const std::string& name : {alternating, quotes, std::string(200, '\'')}) {
        std::string shown = Quoted(name);
        EXPECT_LE(shown.size(), QuotedNameMax(name.size()));
        EXPECT_FALSE(HasControlByte(shown));
    }
}

}  // namespace
