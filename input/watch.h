// The line watch: the 300-second idle limit and the carrier, checked from every wait and
// every guarded text; and hang_up, which ends the call.
//
// A carrier that seems lost is polled 500 more times back to back, and the last poll
// decides, so a short glitch on the modem line does not end a call. Once the call has
// ended door.caller_gone stays set and every wait and guarded text gives up at once.
#pragma once

#include <cstdint>

int32_t now_seconds();
int watch_caller();  // 0 while the call goes on, nonzero once it has ended
void hang_up();
