// Shared helpers for the fault-injection tests: whole calls on the simulated host and
// driver, recorded so that a faulted call can be compared with a clean one.
//
// A scenario is a function that scripts a fresh world (files, caller bytes, keys); run
// resets the world, applies the scenario and any fault, and runs the door to its exit,
// turning a hang into a result instead of an endless loop.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "fossil/fossil.h"
#include "sim.h"

namespace faults {

using Scenario = std::function<void()>;

struct Outcome {
    int code = -1;
    bool hung = false;
    std::vector<SimCall> calls;
    std::string sent;
    std::string local;
    int64_t end_ms = 0;
    int status_calls = 0;
};

constexpr size_t kNone = static_cast<size_t>(-1);
// Any ending must come long before this: the idle limit alone ends a call at 300 seconds.
constexpr int64_t kHangGuardMs = 600'000;
// A loop that never waits does not move the clock; it still calls the driver. The busiest
// call here (a glitch at every line watch) makes about 100 000 calls.
constexpr int64_t kHangGuardCalls = 1'000'000;
const std::string kHangupString = "\r+++ATH\r";
const std::string kReset = "\x1b[0m";

// `fault` runs after the scenario, to set the sim's fault hooks.
inline Outcome run(const Scenario& scenario, const Scenario& fault) {
    sim_reset();
    sim.hang_after_ms = kHangGuardMs;
    sim.hang_after_calls = kHangGuardCalls;
    scenario();
    fault();
    Outcome outcome;
    try {
        outcome.code = sim_run_door({"/B2400", "/P1"});
    } catch (const SimHang&) {
        outcome.hung = true;
    }
    outcome.calls = sim.calls;
    outcome.sent = sim.sent;
    outcome.local = sim.local_output;
    outcome.end_ms = sim.now_ms;
    outcome.status_calls = sim.status_calls;
    return outcome;
}

inline Outcome run(const Scenario& scenario) {
    return run(scenario, [] {});
}

// The bytes of the transmit calls with an index in [from, to).
inline std::string transmitted(const std::vector<SimCall>& calls, size_t from, size_t to) {
    std::string bytes;
    for (size_t i = from; i < to && i < calls.size(); ++i) {
        if (regs_ah(calls[i].in) == kFossilTransmit)
            bytes.push_back(static_cast<char>(regs_al(calls[i].in)));
    }
    return bytes;
}

// The index of the first call of `function` at or after `from`, or kNone.
inline size_t first_call_of(const std::vector<SimCall>& calls, uint8_t function, size_t from) {
    for (size_t i = from; i < calls.size(); ++i) {
        if (regs_ah(calls[i].in) == function) return i;
    }
    return kNone;
}

// The index of the transmit call that sent byte `offset` of the caller's stream.
inline size_t transmit_call_of(const std::vector<SimCall>& calls, size_t offset) {
    for (size_t i = 0; i < calls.size(); ++i) {
        if (regs_ah(calls[i].in) == kFossilTransmit && offset-- == 0) return i;
    }
    return kNone;
}

// What the caller saw from the prompt on; the whole stream when there was no prompt.
inline std::string after_prompt(const std::string& sent) {
    size_t prompt = sent.find("SELECT: ");
    return prompt == std::string::npos ? sent : sent.substr(prompt + 8);
}

}  // namespace faults
