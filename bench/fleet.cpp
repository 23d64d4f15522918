/*
 * Takes a set of doors from start to exit on one thread. Each FleetDoor carries its own stage and
 * finder, so output may arrive in any order and in any pieces. The calls go start_fleet,
 * drive_to_prompt, finish_fleet; the last closes the descriptors, while times, exit codes and
 * usage stay in the vector for the measurements.
 */
#include "fleet.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Indexed by stage; the first entry must match the finder a FleetDoor starts with.
const char* const kStageNeedles[] = {kProbeRequest, kAnsiBannerEnd, kPrompt};

// Moves a door through its stages with one piece of what it sent.
void advance(FleetDoor& d, const char* data, size_t length) {
    // One read can complete several stages. If 300 bytes hold the banner end at 40 and the prompt
    // end at 290, feed returns 40, then 250 from the remaining 260.
    while (d.stage < 3) {
        long used = d.finder.feed(data, length);
        if (used < 0) return;
        int64_t now = now_ns();
        if (d.stage == 0) {
            write_all(d.run.caller, kProbeAnswer, std::char_traits<char>::length(kProbeAnswer));
            // Taken again after the write, so sending the answer is not counted in the banner
            // time.
            d.answered_ns = now_ns();
        } else if (d.stage == 1) {
            d.banner_ns = now;
        } else {
            d.prompt_ns = now;
            // Read while the door still runs, since an exited process no longer shows this field.
            d.peak_kb = status_field(d.run.pid, "VmHWM");
        }
        ++d.stage;
        if (d.stage < 3) d.finder = NeedleFinder(kStageNeedles[d.stage]);
        data += used;
        length -= static_cast<size_t>(used);
    }
}

// Reads what one door sent; false when its connection ended.
bool read_door(FleetDoor& d) {
    char buffer[65536];
    ssize_t n = read(d.run.caller, buffer, sizeof buffer);
    if (n <= 0) return false;
    advance(d, buffer, static_cast<size_t>(n));
    return true;
}

}  // namespace

std::vector<FleetDoor> start_fleet(const std::string& directory, int count) {
    std::vector<FleetDoor> fleet(static_cast<size_t>(count));
    for (FleetDoor& d : fleet) d.run = start_door(directory, EchoTo::kDevNull);
    return fleet;
}

bool drive_to_prompt(std::vector<FleetDoor>& fleet, int timeout_ms) {
    int64_t deadline = now_ns() + static_cast<int64_t>(timeout_ms) * 1000000;
    std::vector<pollfd> fds;
    std::vector<FleetDoor*> owners;
    for (;;) {
        fds.clear();
        owners.clear();
        for (FleetDoor& d : fleet) {
            if (d.stage >= 3 || d.run.caller < 0) continue;
            fds.push_back(pollfd{d.run.caller, POLLIN, 0});
            owners.push_back(&d);
        }
        if (fds.empty()) return true;
        int left = static_cast<int>((deadline - now_ns()) / 1000000);
        if (left <= 0) return false;
        if (poll(fds.data(), fds.size(), left) < 0) return false;
        for (size_t i = 0; i < fds.size(); ++i) {
            // A hangup also sets revents, and the read then ends the drive for the whole fleet.
            // Other doors may be left at any stage, so callers check each one.
            if (fds[i].revents != 0 && !read_door(*owners[i])) return false;
        }
    }
}

void finish_fleet(std::vector<FleetDoor>& fleet, const std::string& keys, int timeout_ms) {
    // With nine keys, door 9 gets the first key again. Testing for empty keys also keeps the
    // modulo from dividing by zero.
    for (size_t i = 0; i < fleet.size() && !keys.empty(); ++i) {
        write_all(fleet[i].run.caller, &keys[i % keys.size()], 1);
    }
    int64_t deadline = now_ns() + static_cast<int64_t>(timeout_ms) * 1000000;
    size_t pending = fleet.size();
    while (pending > 0 && now_ns() < deadline) {
        pending = 0;
        for (FleetDoor& d : fleet) {
            if (d.run.pid < 0) continue;
            int status = 0;
            if (wait4(d.run.pid, &status, WNOHANG, &d.usage) == d.run.pid) {
                d.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
                // Marks the door as reaped, so neither the next pass nor close_door waits for it
                // again.
                d.run.pid = -1;
            } else {
                ++pending;
            }
        }
        if (pending > 0) usleep(1000);
    }
    // A door past the deadline still has its pid and is killed here; its exit_code stays -1.
    for (FleetDoor& d : fleet) close_door(d.run);
}
