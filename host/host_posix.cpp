#include "host/host_posix.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "fossil/driver_posix.h"
#include "host/console_posix.h"
#include "host/host.h"
#include "host/keyboard_posix.h"
#include "host/signals_posix.h"
#include "host/terminal_posix.h"

namespace {

constexpr int kMaxExitHooks = 8;
constexpr int kMaxDriverFds = 8;
// A signal that lands between the check and the sleep is still seen within this time.
constexpr int kLongestBlindSleepMs = 250;

struct Host {
    bool draws_top_row = false;
    bool carrier_dropped = false;
    bool exiting = false;
    HostExitHook hooks[kMaxExitHooks];
    int hook_count = 0;
};

Host host;
uint8_t screen[kScreenColumns * kScreenRows * 2];

int64_t now_ms() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void restore_terminal_at_exit() {
    terminal_restore();
}

// SIGHUP, SIGTERM or a local Ctrl-C: in a remote run the caller is treated as gone (once),
// so the door hangs up and ends as after any lost carrier; in a local run the run ends.
void act_on_end_request() {
    if (!signals_end_requested() && !keyboard_interrupted()) return;
    if (host.carrier_dropped) return;
    if (fossil_driver_any_port_open()) {
        host.carrier_dropped = true;
        fossil_driver_drop_carrier();
        return;
    }
    host_exit(255);
}

void flush_all() {
    console_flush();
    fossil_driver_flush();
}

// The sleep limit of a wait of `max_ms`, shortened for a held escape sequence.
int wait_limit(int max_ms) {
    int limit = keyboard_wait_limit_ms(now_ms());
    return (limit >= 0 && limit < max_ms) ? limit : max_ms;
}

// Sleeps until the keyboard (and, with `with_ports`, a port) has input, or `max_ms` pass.
void sleep_in_poll(int max_ms, bool with_ports) {
    pollfd fds[kMaxDriverFds + 1];
    int count = keyboard_poll_entry(&fds[0]) ? 1 : 0;
    if (with_ports) count += fossil_driver_poll_fds(fds + count, kMaxDriverFds);
    poll(fds, count, wait_limit(max_ms));
}

}  // namespace

void host_posix_start(bool caller_on_stdio) {
    signals_install();
    if (caller_on_stdio) {
        keyboard_start(KeyboardKind::none);
        console_start(ConsoleKind::none, false);
        return;
    }
    bool keyboard_is_terminal = terminal_enter_raw(STDIN_FILENO);
    std::atexit(restore_terminal_at_exit);
    keyboard_start(keyboard_is_terminal ? KeyboardKind::terminal : KeyboardKind::stream);
    host.draws_top_row = terminal_is_terminal(STDOUT_FILENO);
    console_start(host.draws_top_row ? ConsoleKind::terminal : ConsoleKind::stream,
                  host.draws_top_row && console_locale_is_utf8());
}

int host_key_available() {
    keyboard_pump(now_ms());
    act_on_end_request();
    return keyboard_has_key() ? 1 : 0;
}

uint8_t host_read_key() {
    keyboard_pump(now_ms());
    while (!keyboard_has_key()) {
        // Nothing will ever come: answer "no key" rather than wait for ever.
        if (keyboard_finished()) return 0;
        flush_all();
        act_on_end_request();
        sleep_in_poll(kLongestBlindSleepMs, false);
        keyboard_pump(now_ms());
    }
    return keyboard_take();
}

void host_discard_keys() {
    while (host_key_available()) host_read_key();
}

void host_put_char(uint8_t ch) {
    console_put(ch);
}

void host_clear_screen() {
    console_clear();
}

uint8_t* host_screen_memory() {
    return screen;
}

int32_t host_calendar_seconds() {
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    return static_cast<int32_t>(now + local.tm_gmtoff);
}

void host_delay(int milliseconds) {
    act_on_end_request();
    flush_all();
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    int64_t nanoseconds = deadline.tv_nsec + static_cast<int64_t>(milliseconds) * 1000000;
    deadline.tv_sec += nanoseconds / 1000000000;
    deadline.tv_nsec = nanoseconds % 1000000000;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
    act_on_end_request();
}

void host_idle_wait(int max_milliseconds) {
    act_on_end_request();
    if (host.draws_top_row) console_draw_top_row(screen);
    flush_all();
    keyboard_pump(now_ms());
    if (!keyboard_has_key() && !fossil_driver_input_waiting()) {
        sleep_in_poll(max_milliseconds, true);
        keyboard_pump(now_ms());
    }
    act_on_end_request();
}

void host_add_exit_hook(HostExitHook hook) {
    if (host.hook_count < kMaxExitHooks) host.hooks[host.hook_count++] = hook;
}

void host_exit(int code) {
    // A hook that ends the run itself must not run the hooks again.
    if (!host.exiting) {
        host.exiting = true;
        while (host.hook_count > 0) host.hooks[--host.hook_count]();
    }
    console_flush();
    fossil_driver_shutdown();
    terminal_restore();
    std::exit(code & 0xFF);
}
