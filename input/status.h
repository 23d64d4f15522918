// The local status line: seconds left before the idle time-out, the port, the line rate
// and the banner, written straight into row 0 of the screen memory in yellow on blue
// while the door waits for a key. Never sent to the caller; the cursor does not move.
#pragma once

#include <cstdint>

constexpr int kStatusBufferSize = 83;  // 82 characters of line at most
constexpr uint8_t kStatusAttribute = 0x1E;

void draw_status_line();
