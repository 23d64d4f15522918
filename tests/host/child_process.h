// Running a piece of the host in a child process, on a pseudo-terminal or on pipes.
//
// The host owns process-wide things (standard input and output, the terminal settings,
// signal handlers, exit), so each case that starts it runs in a forked child whose
// standard streams the test chose. The child ends through host_exit (or a signal); a
// body that returns exits with kBodyReturned. An alarm in the child and poll limits in
// the parent only guard against hangs.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>

constexpr int kBodyReturned = 99;

struct Pty {
    int master = -1;
    int slave = -1;
    termios initial = {};  // the slave's settings before the child touched them
};

Pty open_pty();
void close_pty(Pty& pty);

// Forks; the child gets `in` as standard input and `out` as standard output.
pid_t run_child(int in, int out, const std::function<void()>& body);

// The child's exit code, or 1000 + the signal that ended it.
int wait_child(pid_t pid);

// Reads from `fd` until `marker` has arrived (or a hang guard expires); returns all read.
std::string read_until(int fd, const std::string& marker);
// Reads from `fd` until end of file or, on a pty master, until the slave is closed.
std::string read_to_end(int fd);

// Shows `text` on the host's console and flushes it, so the parent can wait for it.
void host_say(const char* text);

// The flags raw mode changes, for comparing settings.
bool same_line_settings(const termios& a, const termios& b);
