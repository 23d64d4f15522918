/*
 * Formats guarded texts and clears the screen to suit door.ansi_mode.
 */
#include "term/text.h"

#include <cstdarg>

#include "door/state.h"
#include "fossil/fossil.h"
#include "host/host.h"
#include "input/watch.h"
#include "term/output.h"

void send_text(const char* format, ...) {
    char buffer[kTextBufferSize];
    va_list args;
    va_start(args, format);
    size_t length = format_text(buffer, format, args);
    va_end(args);
    // Has to come before emit_text, which tests door.caller_gone but never looks at the line
    // itself.
    watch_caller();
    emit_text(buffer, length, true);
}

void clear_screen() {
    if (door.ansi_mode) {
        send_raw("%c[2J%c[H", kEscape, kEscape);
        return;
    }
    host_clear_screen();
    host_put_char('\n');
    if (door.remote) fossil_put(kFormFeed);
}
