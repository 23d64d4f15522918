// The local console on standard output.
//
// Everything the door echoes is collected in one buffer and written out before the host
// waits, at exit and when the buffer fills, so a long display file costs a few writes.
// On a terminal the bytes are shown as a PC console showed them: LF as CR LF, and code
// page 437 bytes 80h-FFh as their Unicode glyphs when the locale is UTF-8; the screen
// clear blanks the terminal and homes the cursor. Anything else on standard output gets
// the bytes as they are. With the caller on standard output there is no console at all.
//
// The top row: console_draw_top_row() shows row 0 of the screen memory at the top of the
// terminal, in the cells' colours, without moving the cursor, when the row changed or
// the echo has written since it was last drawn.
#pragma once

#include <cstdint>

enum class ConsoleKind { none, stream, terminal };

void console_start(ConsoleKind kind, bool utf8);
void console_put(uint8_t byte);
void console_clear();
void console_flush();

// `cells` is the 80 character and attribute pairs of row 0.
void console_draw_top_row(const uint8_t* cells);

// True when the locale the sysop runs under encodes characters as UTF-8.
bool console_locale_is_utf8();
