#include "input/status.h"

#include <cstdio>
#include <cstring>

#include "door/state.h"
#include "host/host.h"

void draw_status_line() {
    char line[kStatusBufferSize];
    // The version is right-aligned in six columns; values wider than their fields lengthen
    // the line, and anything past the buffer is cut.
    snprintf(line, sizeof line, "TIME:%04d  PORT:%01d  BAUD:%05ld  TARNHOLM %6s %s", door.time_left,
             door.com_port, static_cast<long>(door.baud_rate), version_text, maker_notice);
    uint8_t* cells = host_screen_memory();
    size_t length = strlen(line);
    for (size_t i = 0; i < length; ++i) {
        cells[2 * i] = static_cast<uint8_t>(line[i]);
        cells[2 * i + 1] = kStatusAttribute;
    }
}
