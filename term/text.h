// Guarded text output: the way every text meant for the caller goes out.
//
// send_text runs the line watch once, then walks the formatted text with the rules of
// send_raw and three differences: it emits nothing once the call has ended (tested before
// every byte), every LF reaches the caller behind a CR, and a form feed clears the screen
// the mode-aware way of clear_screen.
#pragma once

void send_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ANSI mode: ESC [2J ESC [H to the caller and the echo. Otherwise: the local screen is
// cleared, the local cursor put on the second row, and FF sent to the caller.
void clear_screen();
