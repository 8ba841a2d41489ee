#include "platform/terminal/ConsoleKind.h"

#include "platform/terminal/TerminalSession.h"

#include <cstring>

ConsoleSetup ChooseConsole(const TerminalHost& host) {
    bool capable = host.Term != nullptr && host.Term[0] != '\0' && std::strcmp(host.Term, "dumb") != 0;
    ConsoleSetup setup;
    setup.Kind = host.OutputTerminal && capable ? ConsoleKind::Terminal : ConsoleKind::Plain;
    setup.RawKeys = host.InputTerminal && capable;
    setup.LineKeys = host.InputTerminal && !capable;
    setup.Colours = host.NoColor == nullptr || host.NoColor[0] == '\0';
    return setup;
}
