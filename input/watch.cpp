/*
 * Ends the call when the caller idles too long or the carrier is lost. The result is kept in
 * door.caller_gone; once it is set, later checks return at once.
 */
#include "input/watch.h"

#include "door/state.h"
#include "fossil/fossil.h"
#include "host/host.h"
#include "term/output.h"

namespace {

constexpr int kCarrierRepolls = 500;
constexpr int kDtrDropMilliseconds = 300;
constexpr int kAfterHangupMilliseconds = 60;

// Only differences are used, on the low 16 bits, as the idle counter always was.
int16_t seconds_left(int32_t now) {
    // The subtraction survives a wrap: now 10005h and last activity FFFBh give 10 seconds.
    auto elapsed = static_cast<int16_t>(static_cast<uint16_t>(now) -
                                        static_cast<uint16_t>(door.last_activity));
    return static_cast<int16_t>(kIdleLimitSeconds - elapsed);
}

}  // namespace

int32_t now_seconds() {
    return host_calendar_seconds();
}

int watch_caller() {
    if (door.caller_gone) return door.caller_gone;
    door.time_left = seconds_left(now_seconds());
    if (door.time_left <= 0) {
        send_raw(
            "\r\n\x03"
            "6TIME'S UP!\a\x03"
            "0");
        hang_up();
    }
    if (!door.remote) return door.caller_gone;
    if (fossil_carrier()) return 0;
    // The last poll decides, so a carrier that is back by then keeps the call.
    for (int i = 0; i < kCarrierRepolls; ++i) door.caller_gone = fossil_carrier() ? 0 : 1;
    return door.caller_gone;
}

void hang_up() {
    door.caller_gone = 1;
    if (!door.remote) return;
    fossil_dtr(0);
    host_delay(kDtrDropMilliseconds);
    // The Hayes escape and hang-up command, for a modem that ignores DTR; the delay after it also
    // flushes output.
    send_raw("\r+++ATH\r");
    host_delay(kAfterHangupMilliseconds);
    door.remote = 0;
}
