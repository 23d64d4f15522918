// The simulated host services.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "door/state.h"
#include "sim.h"

// failed marks a simulated read error, which ferror() on the real stream would not show.
struct HostFile {
    FILE* file;
    int lines_read;
    bool failed;
};

namespace {

bool key_due() {
    return !sim.local_keys.empty() && sim.local_keys.front().at_ms <= sim.now_ms;
}

// In a local session queued caller bytes never count as due, so they cannot cut an idle wait
// short.
bool caller_byte_due() {
    return door.remote && !sim.caller_bytes.empty() && sim.caller_bytes.front().at_ms <= sim.now_ms;
}

// Reaching hang_after_ms exactly is allowed; one millisecond more ends the run.
void advance(int64_t ms) {
    sim.now_ms += ms;
    if (sim.now_ms > sim.hang_after_ms) throw SimHang{};
}

bool is_regular(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The exact name first, then the same name in any letter case.
std::string resolve(const char* path) {
    if (is_regular(path) || strchr(path, '/') != nullptr) return path;
    // Without a match the given name is returned, so the later stat or fopen fails on it in the
    // ordinary way.
    std::string found = path;
    if (DIR* dir = opendir(".")) {
        while (dirent* entry = readdir(dir)) {
            if (strcasecmp(entry->d_name, path) == 0 && is_regular(entry->d_name)) {
                found = entry->d_name;
                break;
            }
        }
        closedir(dir);
    }
    return found;
}

}  // namespace

int host_key_available() {
    return key_due() ? 1 : 0;
}

uint8_t host_read_key() {
    if (sim.local_keys.empty()) throw SimHang{};
    // Waiting for a key takes no real time: the clock jumps to the key's moment, which can itself
    // trip the hang limit.
    if (!key_due()) advance(sim.local_keys.front().at_ms - sim.now_ms);
    uint8_t key = sim.local_keys.front().byte;
    sim.local_keys.pop_front();
    return key;
}

// Drops only keys that are already due; reading those leaves the clock alone, so keys scheduled
// for later survive.
void host_discard_keys() {
    while (host_key_available()) host_read_key();
}

void host_put_char(uint8_t ch) {
    sim.local_output.push_back(static_cast<char>(ch));
}

void host_clear_screen() {
    sim.local_output.push_back('\f');
}

uint8_t* host_screen_memory() {
    return sim.screen;
}

int32_t host_calendar_seconds() {
    return sim.start_seconds + static_cast<int32_t>(sim.now_ms / 1000);
}

void host_delay(int milliseconds) {
    // Recorded before advancing, so a delay that trips the hang limit is still listed.
    sim.delays.push_back(milliseconds);
    advance(milliseconds);
}

void host_idle_wait(int max_milliseconds) {
    ++sim.idle_waits;
    if (key_due() || caller_byte_due()) return;
    int64_t until = sim.now_ms + max_milliseconds;
    if (!sim.local_keys.empty()) until = std::min(until, sim.local_keys.front().at_ms);
    if (door.remote && !sim.caller_bytes.empty())
        until = std::min(until, sim.caller_bytes.front().at_ms);
    // Sleeps until the earliest of the limit, the next key and the next caller byte: at 1000 with
    // a limit of 50 and a key at 1020, it advances 20. The minimum of 1 keeps a zero wait from
    // freezing the clock, so a polling loop still reaches the hang limit.
    advance(std::max<int64_t>(until - sim.now_ms, 1));
}

int host_find_file(const char* path) {
    return is_regular(resolve(path)) ? 1 : 0;
}

HostFile* host_open_read(const char* path) {
    // Makes a file that host_find_file still reports fail to open.
    if (!sim.vanish_on_open.empty() && strcasecmp(path, sim.vanish_on_open.c_str()) == 0)
        return nullptr;
    FILE* file = fopen(resolve(path).c_str(), "rb");
    if (file == nullptr) return nullptr;
    return new HostFile{file, 0, false};
}

int host_read_line(HostFile* file, char* buffer, int size) {
    // A value of 2 lets two reads succeed and fails the third; negative disables it. End of file
    // also returns 0, so callers need host_file_error to tell them apart.
    if (sim.fail_read_after_lines >= 0 && file->lines_read >= sim.fail_read_after_lines) {
        file->failed = true;
        return 0;
    }
    if (fgets(buffer, size, file->file) == nullptr) return 0;
    ++file->lines_read;
    return 1;
}

int host_end_of_file(HostFile* file) {
    return feof(file->file) ? 1 : 0;
}

int host_file_error(HostFile* file) {
    return (file->failed || ferror(file->file)) ? 1 : 0;
}

void host_close(HostFile* file) {
    fclose(file->file);
    delete file;
}

void host_add_exit_hook(HostExitHook hook) {
    sim.exit_hooks.push_back(hook);
}

void host_exit(int code) {
    // Hooks run last registered first, before the exception unwinds the door.
    for (auto hook = sim.exit_hooks.rbegin(); hook != sim.exit_hooks.rend(); ++hook) (*hook)();
    // Only the low byte survives, so 256 becomes 0 and -1 becomes 255.
    throw SimExit{code & 0xFF};
}
