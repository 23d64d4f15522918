// Starting the built door for a measurement, as a board starts it: a working directory
// with a WELCOME.MSG, the caller's end of a socketpair handed over as descriptor 3
// (TARNHOLM_PORT1=fd:3, /B2400 /P1), standard input from /dev/null, and standard output
// (the local echo) to /dev/null or to a pipe that the bench reads. The bench keeps the
// other end of the socketpair and plays the caller on it.
//
// Alongside: a clock, a needle finder that works across reads, and what /proc and wait4
// tell about a door's processor time and memory.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

inline constexpr const char* kProbeRequest = "\x1b[6n";
inline constexpr const char* kProbeAnswer = "\x1b[24;1R";
inline constexpr const char* kAnsiBannerEnd = "\x1b[0m\r\n\r";  // after "Detecting ...."
inline constexpr const char* kPrompt = "SELECT: ";

enum class EchoTo { kDevNull, kPipe };

struct DoorRun {
    pid_t pid = -1;
    int caller = -1;  // our end of the caller's socket
    int echo = -1;    // read end of the door's standard output, with EchoTo::kPipe
};

int64_t now_ns();
// A fresh directory holding `welcome` as WELCOME.MSG.
std::string make_welcome_directory(const std::string& welcome);
std::string directory_file(const std::string& directory, const char* name);
void remove_directory(const std::string& directory);

DoorRun start_door(const std::string& directory, EchoTo echo);
void write_all(int fd, const char* bytes, size_t length);
// The exit code (or 1000 + signal); -1 when it did not come in time (the door is killed).
int wait_door(DoorRun& run, int timeout_ms, rusage* usage = nullptr);
void close_door(DoorRun& run);

// Processor time the process has used so far, in nanoseconds (scheduler statistics,
// else clock ticks); -1 when it cannot be read.
int64_t process_cpu_ns(pid_t pid);
// A field of /proc/<pid>/status in its own unit (kB for memory); -1 when absent.
long status_field(pid_t pid, const char* name);

// Finds a needle in a stream read in pieces.
class NeedleFinder {
  public:
    explicit NeedleFinder(std::string needle) : needle_(std::move(needle)) {}
    // Bytes of `data` up to and including the end of the needle, or -1 when it is not
    // there yet (the end of `data` is kept for the next piece).
    long feed(const char* data, size_t length);

  private:
    std::string needle_;
    std::string tail_;
};

// Reads `fd` until `needle` arrives or `timeout_ms` pass; true when it arrived.
bool read_until(int fd, const char* needle, int timeout_ms);
