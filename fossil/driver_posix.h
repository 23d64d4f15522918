// What the Linux host needs of the Linux FOSSIL driver beyond interrupt 14h: the
// descriptors to sleep on while the door waits, the transmit flush before a wait or an
// exit, whether a port's caller is on standard input and output, and the carrier drop
// that SIGHUP, SIGTERM and a local Ctrl-C cause in a remote run.
//
// Ports live in a fixed table (TARNHOLM_PORT1 to TARNHOLM_PORT32). Each has a decoded
// receive buffer and a bounded transmit buffer; transmit goes out in fossil_driver_flush,
// when the buffer fills, before any wait inside the driver, and at 05h, 06h and shutdown.
#pragma once

#include <poll.h>

// Fills `fds` with the receive descriptors of the open ports (at most `max`); returns
// how many. Ports with data already decoded and waiting report through
// fossil_driver_input_waiting instead, so the host does not sleep on them.
int fossil_driver_poll_fds(pollfd* fds, int max);
bool fossil_driver_input_waiting();
void fossil_driver_flush();
// True when the endpoint named for port `index` (0-based) is `stdio`. Reads only the
// environment; opens nothing.
bool fossil_driver_caller_on_stdio(int index);
bool fossil_driver_any_port_open();
// From now on every open port reports no carrier.
void fossil_driver_drop_carrier();
// At process exit: flush, then close every port without hanging up.
void fossil_driver_shutdown();

class ModemLines;
// Swaps the modem lines that serial ports use (nullptr: the real ioctls). Exists so that
// tests can run a pseudo-terminal as a serial line with scripted DCD; takes effect for
// ports opened afterwards.
void fossil_driver_set_modem_lines(ModemLines* lines);
// Closes every port without flushing and forgets the carrier drop, as at process start
// (tests run many calls in one process).
void fossil_driver_reset();
