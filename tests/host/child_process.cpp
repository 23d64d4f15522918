/*
 * Forks a test body onto descriptors the test chose, then collects what it wrote and how it ended.
 * After run_child the parent reads from its own end of the pty or pipe and reaps the child with
 * wait_child.
 */
#include "tests/host/child_process.h"

#include <errno.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "host/host.h"

namespace {

constexpr int kHangGuardSeconds = 20;

}  // namespace

Pty open_pty() {
    Pty pty;
    if (openpty(&pty.master, &pty.slave, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(pty.slave, &pty.initial);
    }
    return pty;
}

void close_pty(Pty& pty) {
    if (pty.slave >= 0) close(pty.slave);
    if (pty.master >= 0) close(pty.master);
    pty.slave = pty.master = -1;
}

pid_t run_child(int in, int out, const std::function<void()>& body) {
    // Text still in stdio buffers would be copied by the fork and could come out a second time,
    // from the child.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    // A new session has no controlling terminal, so signals from the test runner's own terminal do
    // not reach the child.
    setsid();
    alarm(kHangGuardSeconds);
    rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    body();
    // Unlike exit, _exit skips the atexit handlers and stdio buffers inherited from the test
    // runner.
    _exit(kBodyReturned);
}

int wait_child(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Exit codes end at 255, so the ranges cannot meet: SIGSEGV (11) gives 1011.
    if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

namespace {

// One read with a hang guard; false at end of input.
bool read_more(int fd, std::string& text) {
    pollfd in = {fd, POLLIN, 0};
    if (poll(&in, 1, kHangGuardSeconds * 1000) <= 0) return false;
    char chunk[4096];
    ssize_t got = read(fd, chunk, sizeof chunk);
    // On Linux a pty master fails with EIO once the slave is closed everywhere, so an error counts
    // as the end just as 0 does.
    if (got <= 0) return false;
    text.append(chunk, got);
    return true;
}

}  // namespace

std::string read_until(int fd, const std::string& marker) {
    std::string text;
    while (text.find(marker) == std::string::npos && read_more(fd, text)) {
    }
    return text;
}

std::string read_to_end(int fd) {
    std::string text;
    while (read_more(fd, text)) {
    }
    return text;
}

void host_say(const char* text) {
    for (; *text != '\0'; ++text) host_put_char(static_cast<uint8_t>(*text));
    host_idle_wait(0);
}

bool same_line_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}
