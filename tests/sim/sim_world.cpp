/*
 * Holds the one simulated world and gives tests the means to prepare it, run the door in it and
 * inspect the result. A test calls sim_reset first, which also creates the directory that
 * sim_write_file needs, then queues input and calls sim_run_door. The driver and host services
 * read and change the same global sim, so its recorded calls and screen can be examined after the
 * run.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "door/flow.h"
#include "door/state.h"
#include "fossil/fossil.h"
#include "sim.h"

SimWorld sim;

namespace {

std::filesystem::path& temp_dir() {
    // Empty until the first sim_reset, which is how that function knows there is no old directory
    // to remove.
    static std::filesystem::path dir;
    return dir;
}

}  // namespace

void sim_reset() {
    sim.~SimWorld();
    // Rebuilding in place restores each member's initial value while the object keeps its address.
    new (&sim) SimWorld();
    door_reset_state();
    fossil_reset_registers();
    if (!temp_dir().empty()) std::filesystem::remove_all(temp_dir());
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/tarnholm-sim-XXXXXX";
    temp_dir() = mkdtemp(pattern);
    // The host services look up bare file names in the current directory.
    std::filesystem::current_path(temp_dir());
}

void sim_write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(temp_dir() / name, std::ios::binary) << bytes;
}

int sim_run_door(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"tarnholm"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    // Only SimExit is caught; a SimHang passes through to the test.
    try {
        door_main(static_cast<int>(argv.size()), argv.data());
    } catch (const SimExit& exit) {
        return exit.code;
    }
}

// Appends without sorting, so calls must be made in rising time order.
void sim_key_at(int64_t at_ms, const std::string& keys) {
    for (char key : keys) sim.local_keys.push_back({at_ms, static_cast<uint8_t>(key)});
}

void sim_caller_at(int64_t at_ms, const std::string& bytes) {
    for (char byte : bytes) sim.caller_bytes.push_back({at_ms, static_cast<uint8_t>(byte)});
}

std::vector<SimCall> sim_calls_of(uint8_t function) {
    std::vector<SimCall> found;
    for (const SimCall& call : sim.calls) {
        if (regs_ah(call.in) == function) found.push_back(call);
    }
    return found;
}

std::string sim_status_row() {
    std::string row;
    // Each cell takes two bytes with the character first; a zero character ends the row early.
    for (int i = 0; i < kScreenColumns * kScreenRows && sim.screen[2 * i] != 0; ++i) {
        row.push_back(static_cast<char>(sim.screen[2 * i]));
    }
    return row;
}
