#include "mt/mt.h"

#include "door/state.h"
#include "host/host.h"

namespace {

void local_print(const char* text) {
    for (const char* p = text; *p; ++p) host_put_char(static_cast<uint8_t>(*p));
}

}  // namespace

// None of the three multitaskers exists on this host: their probes find nothing, and
// door.mt_flags keeps what it has.
void mt_detect() {}

void mt_release() {
    switch (door.mt_flags) {
        case 5:
        case 6:
        case 7:
            local_print("Unrecognized multitasker");
            break;
        default:
            break;
    }
    host_idle_wait(kIdleWaitMilliseconds);
}

// A critical region only means something to DESQview, which this host never has.
void mt_begin_critical() {}

void mt_end_critical() {}
