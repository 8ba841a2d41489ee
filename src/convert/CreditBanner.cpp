#include "convert/CreditBanner.h"

#include "convert/ConversionRun.h"
#include "platform/terminal/Console.h"
#include "platform/terminal/Keyboard.h"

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
    // Input that is no terminal is a script's: reading it here would take
    // the lines meant for the commands after this one.
    DropTypedAhead();
    DrawCredits();
    ConsoleExit(status);
}
