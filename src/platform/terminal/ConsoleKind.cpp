/*
 * Turns the host's terminal flags, TERM and NO_COLOR into one ConsoleSetup. Input and output are
 * judged apart, so output to a pipe can still go with raw keys.
 */
#include "platform/terminal/ConsoleKind.h"

#include "platform/terminal/TerminalSession.h"

#include <cstring>

bool TermDraws(const char* term) { return term != nullptr && term[0] != '\0' && std::strcmp(term, "dumb") != 0; }

ConsoleSetup ChooseConsole(const TerminalHost& host) {
    bool capable = TermDraws(host.Term);
    ConsoleSetup setup;
    setup.Kind = host.OutputTerminal && capable ? ConsoleKind::Terminal : ConsoleKind::Plain;
    setup.RawKeys = host.InputTerminal && capable;
    setup.LineKeys = host.InputTerminal && !capable;
    setup.Colours = host.NoColor == nullptr || host.NoColor[0] == '\0';
    return setup;
}
