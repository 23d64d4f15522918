// Shared set-up for tests of the door's logic on the simulated host and driver.
#pragma once

#include <string>

#include "door/state.h"
#include "host/host.h"
#include "sim.h"

// A call in progress: fresh world, the idle clock started now.
inline void start_call(bool remote, bool ansi) {
    sim_reset();
    door.remote = remote ? 1 : 0;
    door.ansi_mode = ansi ? 1 : 0;
    door.last_activity = host_calendar_seconds();
}

inline std::string esc(const std::string& rest) {
    return "\x1b" + rest;
}
