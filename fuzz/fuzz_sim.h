// Shared pieces of the fuzz targets that run the door's logic on the simulated host and
// driver.
//
// Each input gets a fresh simulated world (SimScope) whose temporary directory is the
// current one only while the input runs, so libFuzzer's relative paths for the corpus and
// for crash files keep pointing where the run was started. A property that fails, and a door that
// hangs on the virtual clock (SimHang), end the run through a trap, which libFuzzer
// reports with the input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "door/state.h"
#include "fossil/fossil.h"
#include "host/host.h"
#include "sim.h"

inline void check(bool ok) {
    if (!ok) __builtin_trap();
}

// A fresh world without a new directory: a directory per input would cost more than the
// door's work. It does what sim_reset does and empties the directory instead.
inline void sim_reset_in_place(const std::filesystem::path& dir) {
    sim = SimWorld{};
    door_reset_state();
    fossil_reset_registers();
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        std::filesystem::remove_all(entry.path());
}

// The simulated world's directory is made once, by sim_reset, and removed at exit.
class SimDirectory {
  public:
    SimDirectory() : home_(std::filesystem::current_path()) {
        sim_reset();
        path_ = std::filesystem::current_path();
        std::filesystem::current_path(home_);
    }
    ~SimDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    SimDirectory(const SimDirectory&) = delete;
    SimDirectory& operator=(const SimDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& home() const { return home_; }

  private:
    std::filesystem::path home_;
    std::filesystem::path path_;
};

// One input's fresh world, with the world's directory as the current one while it lasts.
class SimScope {
  public:
    SimScope() {
        sim_reset_in_place(directory().path());
        std::filesystem::current_path(directory().path());
    }
    ~SimScope() { std::filesystem::current_path(directory().home()); }
    SimScope(const SimScope&) = delete;
    SimScope& operator=(const SimScope&) = delete;

  private:
    static const SimDirectory& directory() {
        static const SimDirectory made;
        return made;
    }
};

// A call in progress, as the door's tests set one up: the idle clock starts now.
inline void start_sim_call(bool remote, bool ansi) {
    door.remote = remote ? 1 : 0;
    door.ansi_mode = ansi ? 1 : 0;
    door.last_activity = host_calendar_seconds();
}

inline size_t count_of(const std::string& text, char ch) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), ch));
}

inline size_t count_of(const std::string& text, const std::string& piece) {
    size_t found = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++found;
    return found;
}

// LFs that reach the caller without a CR right before them. Guarded text repairs every LF
// except one whose CR was swallowed as a colour code byte (03h CR LF), since the repair
// looks at the text, not at what was sent.
inline size_t bare_line_feeds(const std::string& sent) {
    size_t bare = 0;
    for (size_t i = 0; i < sent.size(); ++i)
        bare += sent[i] == '\n' && (i == 0 || sent[i - 1] != '\r');
    return bare;
}

inline size_t swallowed_carriage_returns(const std::string& text) {
    return count_of(text, std::string("\x03\r\n"));
}

// The local echo is the caller's stream without the bell; a plain-mode screen clear of
// guarded text also puts the local cursor on the second row.
inline std::string expected_echo(const std::string& sent, bool plain_guarded_clear) {
    std::string echo;
    for (char ch : sent) {
        if (ch == '\a') continue;
        echo.push_back(ch);
        if (ch == '\f' && plain_guarded_clear) echo.push_back('\n');
    }
    return echo;
}
