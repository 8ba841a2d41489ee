/*
 * Prints the help or the version of whichever of the two programs is running, then ends the run
 * with the done status. The texts are constants, and Say passes them one after another to the
 * terminal layer, so the order of the calls is the layout the user sees. A command line that asks
 * for neither returns to the caller with nothing written.
 */
#include "convert/ProgramInfo.h"

#include "platform/RunEnd.h"
#include "platform/Signals.h"
#include "platform/terminal/TerminalSession.h"

#include <string_view>

namespace {

// MODE comes first here, so the target is parameter 2 and the output parameter 3, as
// TargetParameter and OutputParameter have it: in "caseconv u notes.txt NOTES.TXT", u is 1,
// notes.txt 2 and NOTES.TXT 3. Change the text and those numbers together.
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
    "  caseconv -8 u notes.txt         as UTF-8: letters beyond a-z change too\n"
    "Options, first, in any order: -8 --utf8, -i --in-place; -- ends them; -h --help\n";

// With no MODE, each position moves down by one: in "mixcase notes.txt out.txt" the target is
// parameter 1 and the output parameter 2.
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
    "  mixcase -8 notes.txt            as UTF-8: letters beyond a-z change too\n"
    "Options, first, in any order: -8 --utf8, -i --in-place; -- ends them; -h --help\n";

// Ends inside the exit status table, so whatever is printed next must be more rows of that table.
constexpr std::string_view CommonHelp =
    "Picker keys: 12 Enter picks entry 12, docs Enter lists docs; arrow keys move\n"
    "  the highlight, Enter picks, Esc puts it away; a click picks; PgDn, PgUp turn\n"
    "  the page; Esc leaves\n"
    "Exit status:\n"
    "  0    done: the file converted, or Esc in the picker\n"
    "  1    refused or failed (a bad mode; a file not opened, read or written;\n"
    "       output not written): standard error says which file and why\n";
// Then the host's status for Ctrl-C (platform/Signals.h), then this.
constexpr std::string_view RuntimeErrorHelp = "  NNN  \"Runtime error NNN at XXXX:YYYY.\": a host error's code\n";

// The licence in one line, under the version, where packagers look for it.
constexpr std::string_view LicenceLine = "Copyright (c) 2026 the caseconv developers. Licensed under the MIT License.\n";

// Adds no line break, so each text must bring its own.
void Say(std::string_view text) { TerminalWrite(text.data(), text.size()); }

}  // namespace

void AnswerInfoRequest(ProgramKind program, const CommandOptions& options) {
    bool caseconv = program == ProgramKind::Caseconv;
    // Help is tested first: with both options set, the help is printed and the version is not.
    if (options.Help) {
        Say(caseconv ? CaseconvHelp : MixcaseHelp);
        Say(CommonHelp);
        Say(InterruptStatusHelp());
        Say(RuntimeErrorHelp);
    } else if (options.Version) {
        Say(caseconv ? "caseconv " : "mixcase ");
        // CC_VERSION must be a string literal, since it is joined to the line break at compile
        // time.
        Say(CC_VERSION "\n");
        Say(LicenceLine);
    } else {
        // Without this return, an ordinary conversion would reach the exit below and end before it
        // began.
        return;
    }
    // The console never started: the terminal is as the shell left it.
    ConsoleExit(ExitDone);
}
