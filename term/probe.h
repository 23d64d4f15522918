// The ANSI probe: asks the caller's terminal (in local mode the local one) for its cursor
// position and waits up to 45 polls of 10 ms for the ESC that begins the answer.
#pragma once

int detect_ansi();  // 1 when an ESC arrived in time
void flush_input();
// Drops what is waiting of an answer that came after the probe's window, or after its
// first bytes were discarded: read later as keys, the digits of a cursor report would
// answer the menu for the caller. Run once the banner has been shown and its pause is
// over, by which time a slow line has delivered the rest.
void drop_late_answer();
