/*
 * Turns a pass's outcome into the words that report it. PassReason starts from the caller's words
 * or, if there are none, from OutcomeReason, which falls back on PassMessage when no host error
 * was recorded. Extra facts are joined on in ReasonText, a static buffer, so a reason built there
 * lasts only until the next one is built.
 */
#include "pass/Pass.h"

#include "platform/HostReason.h"
#include "platform/QuotedName.h"
#include "platform/files/PathServices.h"

#include <cerrno>

namespace {

PathString CurrentDirectory;
PathString LeftPath;
char ReasonText[QuotedNameMax(PathMax + 1) + 400];

// The reason as the outcome alone gives it.
std::string_view OutcomeReason(const PassOutcome& outcome) {
    if (outcome.End == PassEnd::Binary) return "binary, left as it is";
    // With a host error recorded, a changed file falls through to that error's own words.
    if (outcome.End == PassEnd::Changed && outcome.HostError == 0)
        return "changed by another program meanwhile, left as it is";
    // The program's own refusals have their words there too.
    if (outcome.HostError != 0) return HostReason(outcome.HostError);
    // Done and RenameFailed have no message, so without a host error they end as "Runtime error".
    std::string_view message = PassMessage(outcome.End);
    return message.empty() ? "Runtime error" : message;
}

}  // namespace

std::string_view PassMessage(PassEnd end) {
    switch (end) {
    case PassEnd::NotFound: return "file not found- ";
    case PassEnd::ReadFailed: return "Input file read error";
    case PassEnd::OpenFailed: return "Output file open error";
    case PassEnd::WriteFailed:
    case PassEnd::Changed: return "Output file write error";
    case PassEnd::Done:
    case PassEnd::Binary:
    case PassEnd::RenameFailed: break;
    }
    return {};
}

std::string_view PassReason(const Pass& pass, std::string_view why) {
    const PassOutcome& outcome = pass.Outcome;
    if (why.empty()) why = OutcomeReason(outcome);
    // Nothing to add: the view returned is still the caller's text or a fixed one, not ReasonText.
    if (!outcome.Named && outcome.LeftError == 0) return why;
    size_t at = 0;
    // Cuts text to the room left, so at never passes the buffer's end: with 5 bytes left, "; its
    // scratch file " adds "; its".
    auto put = [&](std::string_view text) {
        size_t room = sizeof ReasonText - at;
        size_t n = text.size() < room ? text.size() : room;
        text.copy(ReasonText + at, n);
        at += n;
    };
    if (outcome.Named) put("converted, but its directory could not be flushed: ");
    put(why);
    if (outcome.LeftError != 0) {
        // The file left named in the shell's own words, './' for the
        // current directory, quoted as a name on the line is (so no byte
        // of the path acts on the terminal).
        put("; its scratch file ");
        std::string_view directory = pass.Output.DirectoryText;
        ExpandPath("", CurrentDirectory);
        if (directory.empty() || directory == View(CurrentDirectory)) directory = "./";
        Assign(LeftPath, directory);
        Append(LeftPath, View(pass.Scratch.Name));
        // QuoteName is not told the room left, so its longest possible result must fit beforehand;
        // otherwise the bare scratch name goes through put, which can cut it.
        if (!LeftPath.Overflow && sizeof ReasonText - at >= QuotedNameMax(View(LeftPath).size()))
            at += QuoteName(View(LeftPath), ReasonText + at);
        else
            put(View(pass.Scratch.Name));
        put(" is left, as it could not be removed: ");
        put(HostReason(outcome.LeftError));
    }
    return {ReasonText, at};
}

// Looks at HostError alone, whatever the End: a full disk or quota, or no descriptors left for the
// process or the system.
bool ShortOfRoom(const PassOutcome& outcome) {
    int e = outcome.HostError;
    return e == ENOSPC || e == EDQUOT || e == EMFILE || e == ENFILE;
}
