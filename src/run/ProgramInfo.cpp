/*
 * Prints the help and version texts and turns away a language marked as unusable, ending the
 * process through ConsoleExit in each case. Both entry points read options that are already parsed
 * and simply return when their case does not apply, so a caller can run them ahead of the real
 * work. Help is put together from fixed pieces, some chosen by program and some shared. The later
 * pieces form one exit status table, so the order in which they are written matters.
 */
#include "run/ProgramInfo.h"

#include "platform/FailureLine.h"
#include "platform/RunEnd.h"
#include "platform/Signals.h"
#include "platform/terminal/TerminalSession.h"

#include <string_view>

namespace {

// MODE comes first here, so the target is parameter 2 and the output parameter 3, as
// TargetParameter and OutputParameter count them.
constexpr std::string_view CaseconvHelp =
    "Usage: caseconv [-8] MODE [TARGET [OUTPUT]] | caseconv -i [-8] MODE FILE...\n"
    "Changes a whole file's letter case. MODE: u Upcase, d Downcase, m Mixedcase.\n"
    "  caseconv                        pick files here; the mode is asked for each\n"
    "  caseconv m                      pick files here, each converted to Mixedcase\n"
    "  caseconv u notes.txt            convert notes.txt in place\n"
    "  caseconv -i u -- *.txt          convert each file in place; also --in-place\n"
    "  caseconv d ../old/notes.txt     write the converted copy as notes.txt here\n"
    "  caseconv m docs                 pick files in docs; the copies come here\n"
    "  caseconv u notes.txt NOTES.TXT  write the converted text to NOTES.TXT\n"
    "  git log | caseconv u -          standard input to standard output; - as\n"
    "                                  OUTPUT is standard output, ./- a file named -\n"
    "  caseconv -8 u notes.txt         as UTF-8: beyond a-z (--full: lengths change)\n"
    "Options, anywhere before --: -8 --utf8, --full, --lang=tr|az, -i, -h, --version\n";

// With no MODE, the target is parameter 1 and the output parameter 2. The options line at the end
// is the same as caseconv's, so a change to one belongs in both.
constexpr std::string_view MixcaseHelp =
    "Usage: mixcase [-8] [TARGET [OUTPUT]] | mixcase -i [-8] FILE...\n"
    "Converts a whole file to Mixedcase: each word's first letter upper case.\n"
    "  mixcase                         pick files here\n"
    "  mixcase notes.txt               convert notes.txt in place\n"
    "  mixcase -i -- *.txt             convert each file in place; also --in-place\n"
    "  mixcase ../old/notes.txt        write the converted copy as notes.txt here\n"
    "  mixcase docs                    pick files in docs; the copies come here\n"
    "  mixcase notes.txt out.txt       write the converted text to out.txt\n"
    "  git log | mixcase -             standard input to standard output; - as\n"
    "                                  OUTPUT is standard output, ./- a file named -\n"
    "  mixcase ./--help                convert a file named --help\n"
    "  mixcase -8 notes.txt            as UTF-8: beyond a-z (--full: lengths change)\n"
    "Options, anywhere before --: -8 --utf8, --full, --lang=tr|az, -i, -h, --version\n";

// Ends inside the exit status table, after the row for 0; the text written next must go on with
// the row for 1.
constexpr std::string_view PickerHelp =
    "Picker keys: 12 Enter picks entry 12, docs Enter lists docs; arrow keys move\n"
    "  the highlight, Enter picks, Esc puts it away; a click picks; PgDn, PgUp turn\n"
    "  the page; Esc leaves\n"
    "Exit status:\n"
    "  0    done: the file converted, or Esc in the picker\n";

// mixcase has no mode to get wrong.
constexpr std::string_view CaseconvRefusals =
    "  1    refused or failed (an unknown option, a bad mode; a file not opened,\n"
    "       read or written; output not written): standard error says which, why\n";
constexpr std::string_view MixcaseRefusals =
    "  1    refused or failed (an unknown option; a file not opened, read or\n"
    "       written; output not written): standard error says which file and why\n";

// Then the host's status for Ctrl-C (platform/Signals.h), then this.
constexpr std::string_view RuntimeErrorHelp = "  NNN  \"Runtime error NNN at XXXX:YYYY.\": a host error's code\n";

// The licence in one line, under the version, where packagers look for it.
constexpr std::string_view LicenceLine = "Copyright (c) 2026 the caseconv developers. Licensed under the MIT License.\n";

// Passes the length along, so the text needs no terminating zero.
void Say(std::string_view text) { TerminalWrite(text.data(), text.size()); }

}  // namespace

void RefuseLanguage(const CommandOptions& options) {
    // '?' marks a language that was given but not recognised; any other value goes on with the
    // run.
    if (options.Language != '?') return;
    // Before anything is opened: nothing converts by rules not asked for.
    static char Word[64];
    // Leaves room for the 7 characters of the prefix: at most 57 of the name fit in the 64 bytes,
    // and a longer name is cut.
    std::string_view name = options.LanguageName.substr(0, sizeof Word - 7);
    std::string_view("--lang=").copy(Word, 7);
    name.copy(Word + 7, name.size());
    // Word has no terminating zero, so the length is given: "--lang=de" is 7 + 2 = 9 characters.
    SayFailureInWords({Word, 7 + name.size()}, "not a language with case rules of its own: tr or az");
    ConsoleExit(ExitFailed);
}

void AnswerInfoRequest(ProgramKind program, const CommandOptions& options) {
    bool caseconv = program == ProgramKind::Caseconv;
    // Help is tested first, so it wins when both help and version are asked for.
    if (options.Help) {
        Say(caseconv ? CaseconvHelp : MixcaseHelp);
        Say(PickerHelp);
        Say(caseconv ? CaseconvRefusals : MixcaseRefusals);
        Say(InterruptStatusHelp());
        Say(RuntimeErrorHelp);
    } else if (options.Version) {
        Say(caseconv ? "caseconv " : "mixcase ");
        // CC_VERSION has to be a string literal, since it is joined to the line end at compile
        // time.
        Say(CC_VERSION "\n");
        Say(LicenceLine);
    } else {
        return;
    }
    // The console never started: the terminal is as the shell left it.
    ConsoleExit(ExitDone);
}
