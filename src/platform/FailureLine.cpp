#include "platform/FailureLine.h"

#include "platform/QuotedName.h"
#include "platform/ShortString.h"

#include "platform/StandardError.h"

#include <cstring>

namespace {

char Program[32] = "caseconv";
void (*ClearsFirst)() = nullptr;

// A name is cut to the longest path the host takes before it is quoted,
// so the line holds any name whole, with its reason.
constexpr size_t NameRoom = PathMax + 1;
constexpr size_t ReasonRoom = QuotedNameMax(NameRoom) + 256;  // one that names a path too
char Line[sizeof Program + QuotedNameMax(NameRoom) + ReasonRoom + 8];

void WriteAll(const char* data, size_t length) {
    if (ClearsFirst != nullptr) ClearsFirst();
    WriteStandardError(data, length);
}

void Say(std::string_view subject, bool quoted, std::string_view reason) {
    // One write, so lines of programs running side by side never interleave.
    size_t at = 0;
    auto put = [&](std::string_view text) {
        std::memcpy(Line + at, text.data(), text.size());
        at += text.size();
    };
    put(Program);
    put(": ");
    subject = subject.substr(0, NameRoom);
    if (quoted) at += QuoteName(subject, Line + at);
    else put(subject);
    put(": ");
    put(reason.substr(0, ReasonRoom));
    Line[at++] = '\n';
    WriteAll(Line, at);
}

}  // namespace

void FailureLineStart(std::string_view program) {
    size_t n = program.size() < sizeof Program - 1 ? program.size() : sizeof Program - 1;
    std::memcpy(Program, program.data(), n);
    Program[n] = '\0';
}

void FailureLineClearsFirst(void (*takeAway)()) { ClearsFirst = takeAway; }

void SayFailure(std::string_view name, std::string_view reason) { Say(name, true, reason); }

void SayFailureInWords(std::string_view words, std::string_view reason) { Say(words, false, reason); }

void SayLine(std::string_view text) {
    size_t n = text.size() < sizeof Line - 1 ? text.size() : sizeof Line - 1;
    std::memcpy(Line, text.data(), n);
    Line[n++] = '\n';
    WriteAll(Line, n);
}
