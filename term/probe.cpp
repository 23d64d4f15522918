/*
 * Decides between ANSI and plain mode by asking for a cursor report. detect_ansi takes one byte
 * per poll and drops those that are not ESC; a found ESC ends the wait, and the bytes already
 * behind it are discarded. Later ones stay queued until drop_late_answer, which has to run before
 * the menu reads keys.
 */
#include "term/probe.h"

#include "door/state.h"
#include "fossil/fossil.h"
#include "host/host.h"
#include "input/watch.h"
#include "term/output.h"

namespace {

constexpr int kProbePolls = 45;
constexpr int kProbePollMilliseconds = 10;

void send_request() {
    if (door.remote) {
        fossil_puts("\x1b[6n");
        return;
    }
    for (const char* p = "\x1b[6n"; *p; ++p) host_put_char(static_cast<uint8_t>(*p));
}

uint8_t poll_answer_byte() {
    if (door.remote) return fossil_get();
    return host_key_available() ? host_read_key() : 0;
}

// Only what has already arrived is dropped; the rest of a slow answer reads later as keys.
void discard_answer() {
    if (door.remote) {
        while (fossil_ready()) fossil_get();
    } else {
        host_discard_keys();
    }
}

}  // namespace

void flush_input() {
    if (door.remote) fossil_purge_out();
    host_discard_keys();
}

int detect_ansi() {
    send_request();
    // The window is 45 x 10 = 450 ms; an answer at 600 ms leaves plain mode.
    for (int poll = 0; poll < kProbePolls; ++poll) {
        if (watch_caller()) return 0;
        host_delay(kProbePollMilliseconds);
        if (poll_answer_byte() == kEscape) {
            discard_answer();
            flush_input();
            return 1;
        }
    }
    return 0;
}

void drop_late_answer() {
    if (door.remote) {
        fossil_purge_in();
    } else {
        host_discard_keys();
    }
}
