// Shows a text screen on an ECMA-48/xterm terminal, at its top left and
// on its main screen, sending only the cells that changed.
#pragma once

#include "platform/terminal/Screen.h"

#include <cstddef>

// The next render clears the terminal and sends every cell.
void RendererInvalidate();
// Sends the changed cells, then puts the terminal's cursor on the screen's.
// colours: as the console's setup says (without them only the grid's
// highlight shows).
void RenderScreen(const Screen& screen, bool colours);
// The escape sequence that draws a cell of this attribute and these cell
// flags (no NUL, at most 24 bytes); returns its length. The PC's default,
// light grey on black, and a cell in the terminal's own colours are drawn
// in the terminal's default colours, so a light theme stays light; every
// other attribute in its exact colours. Without colours only the grid's
// highlight shows, in reverse video.
int AttributeSequence(unsigned char attribute, unsigned char flags, bool colours, char* out);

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
