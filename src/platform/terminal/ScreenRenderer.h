// Shows the in-memory screen on an ECMA-48/xterm terminal, at its top left
// and on its main screen, sending only the cells that changed.
#pragma once

// The next render clears the terminal and sends every cell.
void RendererInvalidate();
// Sends the changed cells, then puts the terminal's cursor on the screen's.
void RenderScreen(int cursorColumn, int cursorRow);
// The escape sequence that draws a cell of this attribute and these cell
// flags (no NUL, at most 24 bytes); returns its length. The PC's default,
// light grey on black, and a cell in the terminal's own colours are drawn
// in the terminal's default colours, so a light theme stays light; every
// other attribute in its exact colours. Without colours only the grid's
// highlight shows, in reverse video.
int AttributeSequence(unsigned char attribute, unsigned char flags, bool colours, char* out);
