// Runs the built door as a board would: its own working directory with display files,
// environment variables naming the port's endpoint, descriptors handed over (no others
// reach it), and the exit code collected. A launch may name another program that starts
// the door, such as a listener script. Reads from the caller's side go through
// read_until, which gives up after a generous time so that a broken door fails a test
// instead of hanging it.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct DoorLaunch {
    std::string program;  // empty: the built door; otherwise a program that starts it
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<std::pair<int, int>> descriptors;  // child descriptor <- parent descriptor
    std::string directory;
    int stdin_fd = -1;   // -1: /dev/null
    int stdout_fd = -1;  // -1: a pipe readable through DoorProcess::echo
    int stderr_fd = -1;  // -1: a pipe readable through DoorProcess::errors
};

class DoorProcess {
  public:
    explicit DoorProcess(const DoorLaunch& launch);
    ~DoorProcess();
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Waits for the exit; -1 when it did not come in time (the door is then killed).
    int wait_exit(int timeout_ms = 10000);
    // Everything the door wrote to its standard output and error so far (and until exit).
    std::string echo();
    std::string errors();

  private:
    pid_t pid_ = -1;
    int echo_fd_ = -1;
    int errors_fd_ = -1;
    std::string echo_;
    std::string errors_;
    int status_ = -1;
};

std::string door_binary();
std::string make_door_directory();  // a fresh directory with the example welcome screens
void write_file(const std::string& path, const std::string& bytes);

// Reads from `fd` into `got` until it contains `needle` or `timeout_ms` pass; true if found.
bool read_until(int fd, std::string& got, const std::string& needle, int timeout_ms = 5000);
// Reads until end of file or the time runs out; true on end of file.
bool read_to_end(int fd, std::string& got, int timeout_ms = 5000);
void write_all(int fd, const std::string& bytes);
