// The one run-wide record of the door, and the build settings.
//
// Every part of the door reads and writes `door`; it lives for the whole process and is
// all zero at start. Tests reset it with door_reset_state() before each whole call.
#pragma once

#include <cstdint>

struct DoorState {
    int16_t ansi_mode;      // caller's terminal understands ANSI
    int16_t com_port;       // /P value, 1 = first port, 0 = none given
    int16_t remote;         // a caller is on the port; every port call is skipped while 0
    int32_t baud_rate;      // /B value
    uint16_t fossil_port;   // 0-based port index passed with every driver call
    int32_t last_activity;  // calendar seconds of start-up, then of the latest key
    int16_t time_left;      // seconds before the idle time-out, as last computed
    int16_t caller_gone;    // the call has ended; never cleared once watch_caller saw it
    uint16_t mt_flags;      // bit 0 DESQview, bit 1 Windows enhanced mode, bit 2 OS/2
};

extern DoorState door;

// Build settings.
extern const char version_text[];  // "v1.0"
extern const char maker_notice[];  // exactly 32 characters: title line 78, status line 79
constexpr int16_t flow_control = 0;

constexpr int kExitGone = 255;
constexpr int kIdleLimitSeconds = 300;

void door_reset_state();
