// Shows the in-memory screen on an ECMA-48/xterm terminal, at its top left
// and on its main screen, sending only the cells that changed.
#pragma once

#include <cstddef>

// The next render clears the terminal and sends every cell.
void RendererInvalidate();
// Sends the changed cells, then puts the terminal's cursor on the screen's.
void RenderScreen(int cursorColumn, int cursorRow);
// The escape sequence that selects a PC attribute's colours (no NUL);
// returns its length. defaultColours: the terminal's own colours.
int AttributeSequence(unsigned char attribute, bool defaultColours, char* out);

// What the renderer last sent, for a line drawn over the screen for a
// while (the progress meter): the rows and columns shown (0 before the
// first render), and the bytes that put the cursor and the colours back
// as the renderer left them.
int RendererShownRows();
int RendererShownColumns();
size_t RendererCursorBytes(char* out, size_t room);
// The bytes that show one row (from 1) again as the renderer last sent
// it, then put the cursor and the colours back; a row it never sent is
// cleared. 4096 bytes of room hold any row.
size_t RendererRowBytes(int row, char* out, size_t room);
