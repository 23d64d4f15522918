/*
 * Waits for a key from either side and builds menu and yes/no answers on that wait. Both answer
 * functions repeat get_key() until a key fits or door.caller_gone ends the loop.
 */
#include "input/keys.h"

#include <cstring>

#include "door/state.h"
#include "fossil/fossil.h"
#include "host/host.h"
#include "input/status.h"
#include "input/watch.h"
#include "mt/mt.h"
#include "term/text.h"

uint8_t upper_case(uint8_t ch) {
    return (ch >= 'a' && ch <= 'z') ? static_cast<uint8_t>(ch - 0x20) : ch;
}

uint8_t get_key() {
    uint8_t key = 0;
    while (key == 0 && !door.caller_gone) {
        mt_release();
        if (host_key_available()) {
            key = host_read_key();
        } else if (door.remote && fossil_ready()) {
            key = fossil_get();
        }
        // Stamped before watch_caller() runs, so a key in the last second still restarts the idle
        // time.
        if (key != 0) door.last_activity = now_seconds();
        watch_caller();
        draw_status_line();
    }
    return key;
}

// `valid` must not be empty. Key 0 needs its own test because strchr() would find it at the
// terminator.
uint8_t get_choice(const char* valid) {
    uint8_t key = 0;
    do {
        key = upper_case(get_key());
    } while ((key == 0 || strchr(valid, key) == nullptr) && !door.caller_gone);
    send_text("%c", key);
    return door.caller_gone ? static_cast<uint8_t>(valid[0]) : key;
}

int ask_yes_no() {
    uint8_t key = 0;
    do {
        key = upper_case(get_key());
    } while (key != 'Y' && key != 'N' && key != '\r' && !door.caller_gone);
    if (door.caller_gone) return 0;
    send_text(key == 'Y' ? "Yes" : "No");
    return key == 'Y' ? 1 : 0;
}
