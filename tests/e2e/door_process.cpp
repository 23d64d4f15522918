/*
 * Starts the door as a child process, collects its output and exit code, and offers timed reads
 * and full writes for the caller's end of the line. The constructor forks, and exec_child sets up
 * descriptors, directory, environment and arguments before it becomes the door. The parent empties
 * the output pipes into echo_ and errors_ whenever it waits or is asked for them. status_ stays -1
 * until wait_exit has reaped the child, which tells the destructor whether to kill it.
 */
#include "door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

// Stops at 0, because poll takes a negative timeout as no limit at all.
int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Needs a non-blocking descriptor: the loop ends when read finds nothing more for now or reaches
// the pipe's end. A negative fd means that the launch supplied its own output.
void drain(int fd, std::string& into) {
    if (fd < 0) return;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return;
        into.append(buffer, static_cast<size_t>(n));
    }
}

int pipe_for_parent(int& child_end) {
    int fds[2];
    // Close-on-exec keeps the parent's end out of the door; the child's end survives as the dup2
    // copy made in exec_child.
    if (pipe2(fds, O_CLOEXEC) != 0) abort();
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    child_end = fds[1];
    return fds[0];
}

// Only what the launch names reaches the door: a caller's line that leaked into it would
// keep the connection up after the test hung it up.
void close_the_rest(const std::vector<std::pair<int, int>>& plan) {
    auto placed = [&plan](int fd) {
        return std::any_of(plan.begin(), plan.end(), [fd](const auto& p) { return p.first == fd; });
    };
    int highest = STDERR_FILENO;
    for (const auto& [target, source] : plan) highest = std::max(highest, target);
    for (int fd = STDERR_FILENO + 1; fd < highest; ++fd) {
        if (!placed(fd)) close(fd);
    }
    // Also closes the copies made from 100 upwards. With targets 0 to 3, everything from 4 on
    // goes.
    close_range(static_cast<unsigned>(highest) + 1, ~0U, 0);
}

[[noreturn]] void exec_child(const DoorLaunch& launch, int out, int err) {
    setsid();  // the test's own terminal never sees the door's signals
    int in = launch.stdin_fd >= 0 ? launch.stdin_fd : open("/dev/null", O_RDONLY);
    // Descriptors are moved out of the low range first so that dup2 never overwrites one
    // that is still to be placed.
    std::vector<std::pair<int, int>> plan = launch.descriptors;
    plan.push_back({0, in});
    plan.push_back({1, out});
    plan.push_back({2, err});
    for (auto& [target, source] : plan) source = fcntl(source, F_DUPFD, 100);
    for (auto& [target, source] : plan) dup2(source, target);
    close_the_rest(plan);
    // Exit codes 126 and 127 tell a test through wait_exit that the directory or the program could
    // not be used. _exit skips the exit handlers inherited from the test program.
    if (!launch.directory.empty() && chdir(launch.directory.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : launch.environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    std::string binary = launch.program.empty() ? door_binary() : launch.program;
    argv.push_back(binary.data());
    std::vector<std::string> arguments = launch.arguments;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
}

}  // namespace

std::string door_binary() {
    return TARNHOLM_BINARY;
}

std::string make_door_directory() {
    char pattern[] = "/tmp/tarnholm-e2e-XXXXXX";
    std::string dir = mkdtemp(pattern);
    for (const char* name : {"WELCOME.ANS", "WELCOME.MSG"}) {
        std::filesystem::copy_file(std::string(TARNHOLM_EXAMPLES) + "/" + name, dir + "/" + name);
    }
    return dir;
}

void write_file(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the file is written out before a
    // door starts.
    std::ofstream(path, std::ios::binary) << bytes;
}

DoorProcess::DoorProcess(const DoorLaunch& launch) {
    int out = launch.stdout_fd;
    int err = launch.stderr_fd;
    if (out < 0) echo_fd_ = pipe_for_parent(out);
    if (err < 0) errors_fd_ = pipe_for_parent(err);
    pid_ = fork();
    if (pid_ == 0) exec_child(launch, out, err);
    // While the parent held this write end open, the pipe would never report its end. Descriptors
    // given by the launch stay the caller's to close.
    if (launch.stdout_fd < 0) close(out);
    if (launch.stderr_fd < 0) close(err);
}

DoorProcess::~DoorProcess() {
    // Once the child is reaped its pid may belong to another process, so it must not be killed
    // then.
    if (status_ == -1 && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (echo_fd_ >= 0) close(echo_fd_);
    if (errors_fd_ >= 0) close(errors_fd_);
}

int DoorProcess::wait_exit(int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (status_ == -1) {
        // Emptied on each round, or a door with much output would block on a full pipe and never
        // exit.
        drain(echo_fd_, echo_);
        drain(errors_fd_, errors_);
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Signals are kept apart from exit codes 0 to 255: SIGKILL, 9, gives 1009.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            break;
        }
        if (remaining_ms(deadline) == 0) return -1;
        usleep(2000);
    }
    // Picks up what was written between the last round and the exit.
    drain(echo_fd_, echo_);
    drain(errors_fd_, errors_);
    return status_;
}

std::string DoorProcess::echo() {
    drain(echo_fd_, echo_);
    return echo_;
}

std::string DoorProcess::errors() {
    drain(errors_fd_, errors_);
    return errors_;
}

bool read_until(int fd, std::string& got, const std::string& needle, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // Bytes left in got by an earlier call are searched before more are read.
    while (got.find(needle) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, remaining_ms(deadline)) <= 0) return false;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return got.find(needle) != std::string::npos;
        got.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

bool read_to_end(int fd, std::string& got, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, remaining_ms(deadline)) <= 0) return false;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        // An error such as a reset connection counts as the end too; an interrupted read is tried
        // again.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return true;
        if (n > 0) got.append(buffer, static_cast<size_t>(n));
    }
}

void write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Gives up without a report, so the caller cannot tell how much went out.
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}
