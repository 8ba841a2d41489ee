#include "convert/CreditBanner.h"

#include "convert/ConversionRun.h"
#include "platform/Console.h"
#include "platform/Keyboard.h"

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

void ShowCreditsAndExit() {
    // Keys typed ahead, during a long conversion say, are thrown away.
    while (KeyWaiting()) ReadKey();
    DrawCredits();
    ConsoleExit(ExitDone);
}
