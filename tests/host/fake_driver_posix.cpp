/*
 * Answers the host's driver calls from the fields of one global and counts the calls that would
 * act on a port. A forked child changes its own copy, so counts made there do not show in the
 * parent's.
 */
#include "tests/host/fake_driver_posix.h"

#include <unistd.h>

#include "fossil/driver_posix.h"

FakeDriver fake_driver;

int fossil_driver_poll_fds(pollfd* fds, int max) {
    if (fake_driver.poll_fd < 0 || max < 1) return 0;
    fds[0] = {fake_driver.poll_fd, POLLIN, 0};
    return 1;
}

bool fossil_driver_input_waiting() {
    return fake_driver.input_waiting;
}

void fossil_driver_flush() {
    ++fake_driver.flush_calls;
}

bool fossil_driver_caller_on_stdio(int) {
    return false;
}

bool fossil_driver_any_port_open() {
    return fake_driver.any_port_open;
}

void fossil_driver_drop_carrier() {
    ++fake_driver.drop_carrier_calls;
}

void fossil_driver_shutdown() {
    ++fake_driver.shutdown_calls;
    if (fake_driver.shutdown_report_fd >= 0) {
        static const char report[] = "<shutdown>";
        // Without the terminating null: ten bytes.
        [[maybe_unused]] ssize_t ignored =
            write(fake_driver.shutdown_report_fd, report, sizeof report - 1);
    }
}
