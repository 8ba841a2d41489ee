#include "run/CreditBanner.h"

#include "platform/terminal/Console.h"
#include "platform/terminal/Keyboard.h"
#include "platform/RunEnd.h"

namespace {

void Piece(int colour, std::string_view text, int lineEnds) {
    if (colour >= 0) SetTextColor(colour);
    WriteText(text);
    CheckIo();
    for (int i = 0; i < lineEnds; ++i) {
        EndLine();
        CheckIo();
    }
}

}  // namespace

void DrawCredits() {
    SetTextBackground(0);
    SetTextColor(7);
    ClearScreen();
    Piece(12, "                         A v", 0);
    Piece(14, "QOZ", 0);
    Piece(12, "omatic release", 3);
    Piece(9, "Anselm Q Dorwick", 1);
    Piece(-1, "Quorvel,ZX", 2);
    Piece(15, "***********************************************************************", 2);
    SetTextColor(7);
}

void ShowCreditsAndExit(int status) {
    // Keys typed ahead on a terminal, during a long conversion say, are
    // thrown away. Input that is no terminal is a script's, and lines typed
    // ahead on a terminal in line mode are for the shell: neither is read.
    DropTypedAhead();
    DrawCredits();
    ConsoleExit(status);
}
