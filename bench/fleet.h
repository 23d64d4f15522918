// Many doors driven at once from one thread: one poll over every caller's socket.
//
// drive_to_prompt plays the caller of each door up to the menu: it answers the ANSI probe
// the moment the request arrives, and notes when the answer went out, when the banner's
// mode line arrived and when the prompt did. At the prompt it reads the door's peak
// resident memory so far. finish_fleet gives every door its key and collects the exits
// with each door's own resource use.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include "door_run.h"

struct FleetDoor {
    DoorRun run;
    int stage = 0;  // 0 probe, 1 banner, 2 prompt, 3 at the menu
    NeedleFinder finder{kProbeRequest};
    int64_t answered_ns = 0;
    int64_t banner_ns = 0;
    int64_t prompt_ns = 0;
    long peak_kb = -1;
    int exit_code = -1;
    rusage usage{};
};

// Starts `count` doors in `directory`; all must then be driven and finished.
std::vector<FleetDoor> start_fleet(const std::string& directory, int count);
// True when every door reached the prompt before `timeout_ms` passed.
bool drive_to_prompt(std::vector<FleetDoor>& fleet, int timeout_ms);
// Sends key[i % size] to door i (empty: no key) and waits for every exit.
void finish_fleet(std::vector<FleetDoor>& fleet, const std::string& keys, int timeout_ms);
