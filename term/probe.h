// The ANSI probe: asks the caller's terminal (in local mode the local one) for its cursor
// position and waits up to 45 polls of 10 ms for the ESC that begins the answer.
#pragma once

int detect_ansi();  // 1 when an ESC arrived in time
void flush_input();
