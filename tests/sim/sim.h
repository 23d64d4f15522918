// The simulated host and FOSSIL driver: a whole call on a virtual millisecond clock.
//
// They link in place of the Linux host and driver. Only host_delay and host_idle_wait
// move the clock, so the 300-second idle limit takes milliseconds. Local keys and the
// caller's bytes are scripted at virtual times, the carrier is a function of the clock
// and of the count of status calls, and everything the door sends is captured: the
// caller's bytes, the local echo (a local screen clear shows as FF there, a byte the door
// never echoes), row 0 of the screen memory, every driver call with its registers, the
// exit hooks and the exit code. Display files live in a real temporary directory that is
// the current directory during the call.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "fossil/driver.h"
#include "host/host.h"

struct SimEvent {
    int64_t at_ms;
    uint8_t byte;
};

struct SimCall {
    FossilRegs in;
    FossilRegs out;
    int64_t at_ms;
};

struct SimWorld {
    int64_t now_ms = 0;
    int32_t start_seconds = 1'700'000'000;

    // Host.
    std::deque<SimEvent> local_keys;
    std::string local_output;
    uint8_t screen[kScreenColumns * kScreenRows * 2] = {};
    std::vector<HostExitHook> exit_hooks;
    int idle_waits = 0;
    std::vector<int> delays;
    std::string vanish_on_open;  // this path is gone by the time it is opened
    int fail_read_after_lines = -1;

    // Driver.
    bool init_answers = true;
    std::vector<SimCall> calls;
    std::deque<SimEvent> caller_bytes;
    std::function<bool(int64_t now_ms, int status_call)> carrier;  // empty: always present
    int status_calls = 0;
    int carrier_lost_from_call = -1;  // fault injection: no carrier from this call index on
    std::string sent;

    // Guards that turn a hang into a failed test.
    int64_t hang_after_ms = 24LL * 3600 * 1000;
    int64_t hang_after_calls = -1;  // also for loops that never wait; -1: no limit
};

extern SimWorld sim;

// Thrown by the simulated host_exit once the hooks have run.
struct SimExit {
    int code;
};
struct SimHang {};

// Fresh world, fresh door state and register block; a new temporary directory as the
// current directory.
void sim_reset();
// Writes a display file into the temporary directory.
void sim_write_file(const std::string& name, const std::string& bytes);
// Runs the door with these arguments (the program name is added) to its exit code.
int sim_run_door(const std::vector<std::string>& arguments);

void sim_key_at(int64_t at_ms, const std::string& keys);
void sim_caller_at(int64_t at_ms, const std::string& bytes);

// Driver calls with this function number, in order.
std::vector<SimCall> sim_calls_of(uint8_t function);
std::string sim_status_row();  // row 0 of the screen memory as text, up to the first blank cell
