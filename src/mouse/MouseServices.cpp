#include "mouse/MouseServices.h"

MouseCallBlock MouseBlock;

int16_t MouseReset() { return 0; }
void MouseInit() { MouseReset(); }
