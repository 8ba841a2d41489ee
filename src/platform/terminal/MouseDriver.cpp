#include "platform/terminal/MouseDriver.h"

#include "platform/terminal/TerminalSession.h"

namespace {

// The driver's screen: 640 x 200 pixels, 8 to a text cell each way.
constexpr int DefaultRight = 639;
constexpr int DefaultBottom = 199;
constexpr int PixelsPerCell = 8;

struct DriverState {
    int X, Y;                    // the pointer's pixel position
    int Left, Right, Top, Bottom;
    int Held;                    // the buttons down, as the terminal last said
    int Pressed;                 // presses not yet seen by a state reading
    int PressX, PressY;          // where the latest of them came
    int Visible;                 // 0 shown; below 0 hidden as often
};

// The driver as a reset leaves it: centred, hidden, the whole screen.
constexpr DriverState ResetState = {320, 100, 0, DefaultRight, 0, DefaultBottom, 0, 0, 0, 0, -1};

DriverState Driver = ResetState;

int Clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

void ClampPointer() {
    Driver.X = Clamp(Driver.X, Driver.Left, Driver.Right);
    Driver.Y = Clamp(Driver.Y, Driver.Top, Driver.Bottom);
}

void SetRange(int& low, int& high, uint16_t a, uint16_t b) {
    int first = static_cast<int16_t>(a), second = static_cast<int16_t>(b);
    low = first < second ? first : second;
    high = first < second ? second : first;
    ClampPointer();
}

void Reset(MouseCallBlock& block) {
    if (!TerminalCanReportMouse()) {
        block.AX = 0;  // no mouse: the function number comes back
        return;
    }
    TerminalMouseReporting(true);
    // The buttons stay as they are held; everything set by calls goes back.
    int held = Driver.Held;
    Driver = ResetState;
    Driver.Held = held;
    block.AX = 0xFFFF;
    block.BX = 3;
}

void State(MouseCallBlock& block) {
    int buttons = Driver.Held | Driver.Pressed;
    int x = Driver.X, y = Driver.Y;
    // A press already released is reported once, where it was made.
    if ((Driver.Pressed & ~Driver.Held) != 0) {
        x = Driver.PressX;
        y = Driver.PressY;
    }
    Driver.Pressed = 0;
    block.BX = static_cast<uint16_t>(buttons);
    block.CX = static_cast<uint16_t>(x);
    block.DX = static_cast<uint16_t>(y);
}

}  // namespace

void MouseDriverCall(MouseCallBlock& block) {
    switch (block.AX) {
        case 0: Reset(block); break;
        case 1:
            if (Driver.Visible < 0) ++Driver.Visible;
            break;
        case 2: --Driver.Visible; break;
        case 3: State(block); break;
        case 4:
            Driver.X = static_cast<int16_t>(block.CX);
            Driver.Y = static_cast<int16_t>(block.DX);
            ClampPointer();
            break;
        case 7: SetRange(Driver.Left, Driver.Right, block.CX, block.DX); break;
        case 8: SetRange(Driver.Top, Driver.Bottom, block.CX, block.DX); break;
        case 15: break;  // the ratio: the pointer moves by cells, not mickeys
        case 31:
            // No release can be heard of from now on: no button stays down.
            TerminalMouseReporting(false);
            Driver.Held = Driver.Pressed = 0;
            block.AX = 31;
            break;
        default: break;
    }
}

void MouseDriverReport(int column, int row, int buttons) {
    Driver.X = column * PixelsPerCell;
    Driver.Y = row * PixelsPerCell;
    ClampPointer();
    int newlyDown = buttons & ~Driver.Held;
    if (newlyDown != 0) {
        Driver.Pressed |= newlyDown;
        Driver.PressX = Driver.X;
        Driver.PressY = Driver.Y;
    }
    Driver.Held = buttons & 7;
}
