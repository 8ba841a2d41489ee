// Shows the in-memory screen on an ECMA-48/xterm terminal, at its top left
// and on its main screen, sending only the cells that changed.
#pragma once

// The next render clears the terminal and sends every cell.
void RendererInvalidate();
// Sends the changed cells, then puts the terminal's cursor on the screen's.
void RenderScreen(int cursorColumn, int cursorRow);
// The escape sequence that selects a PC attribute's colours (no NUL);
// returns its length. defaultColours: the terminal's own colours.
int AttributeSequence(unsigned char attribute, bool defaultColours, char* out);
