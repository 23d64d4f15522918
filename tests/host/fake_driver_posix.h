// A fake of the Linux FOSSIL driver's host-side functions (fossil/driver_posix.h), linked
// into the host's tests in place of the real driver. Tests set what it answers and read
// what was called.
#pragma once

struct FakeDriver {
    bool any_port_open = false;
    bool input_waiting = false;
    int poll_fd = -1;  // a descriptor offered to the host's poll, -1 for none
    int drop_carrier_calls = 0;
    int flush_calls = 0;
    int shutdown_calls = 0;
    // When set, fossil_driver_shutdown() writes "<shutdown>" here, so that a child
    // process can show where in its exit the driver was shut down.
    int shutdown_report_fd = -1;
};

extern FakeDriver fake_driver;
