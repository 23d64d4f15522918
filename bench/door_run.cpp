/*
 * Forks and execs a door, talks to it over its descriptors and reads its cost from the kernel.
 * start_door returns a DoorRun whose pid and descriptors belong to the caller. wait_door reaps the
 * process and sets pid to -1, and close_door releases whatever is left, so it comes last. Figures
 * from /proc have to be read before the door is reaped.
 */
#include "door_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

int devnull(int flags) {
    return open("/dev/null", flags | O_CLOEXEC);
}

// Only async-signal-safe calls between fork and exec: the bench may hold many descriptors,
// all close-on-exec, and dup2 clears the flag on the three the door is given.
[[noreturn]] void exec_door(const char* directory, int board, int out) {
    // A session of its own takes the door off the bench's terminal, so Ctrl-C there is not
    // delivered to it.
    setsid();
    int in = devnull(O_RDONLY);
    int err = devnull(O_WRONLY);
    // The position in the array is the final descriptor number, with the board at 3 to match fd:3
    // below. Going through copies at 100 and up keeps an early dup2 from overwriting a source that
    // itself lies in 0 to 3.
    int moved[4] = {fcntl(in, F_DUPFD, 100), fcntl(out, F_DUPFD, 100), fcntl(err, F_DUPFD, 100),
                    fcntl(board, F_DUPFD, 100)};
    for (int target = 0; target < 4; ++target) dup2(moved[target], target);
    // The directory changes before the exec, so a relative binary path would be looked up from
    // there. Codes 126 and 127 reach wait_door like exit codes of the door itself.
    if (chdir(directory) != 0) _exit(126);
    char binary[] = TARNHOLM_BINARY;
    char rate[] = "/B2400";
    char port[] = "/P1";
    char* argv[] = {binary, rate, port, nullptr};
    char endpoint[] = "TARNHOLM_PORT1=fd:3";
    // This is the whole environment; nothing of the bench's own is passed on.
    char* envp[] = {endpoint, nullptr};
    execve(binary, argv, envp);
    _exit(127);
}

}  // namespace

// The monotonic clock is not moved by changes to the system time, so differences and deadlines
// hold; a single value is no date.
int64_t now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::string make_welcome_directory(const std::string& welcome) {
    char pattern[] = "/tmp/tarnholm-bench-XXXXXX";
    std::string directory = mkdtemp(pattern);
    // The temporary stream closes at the end of the statement, so the file is written out before
    // any door starts.
    std::ofstream(directory_file(directory, "WELCOME.MSG"), std::ios::binary) << welcome;
    return directory;
}

std::string directory_file(const std::string& directory, const char* name) {
    return directory + "/" + name;
}

void remove_directory(const std::string& directory) {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

DoorRun start_door(const std::string& directory, EchoTo echo) {
    DoorRun run;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return run;
    int out = -1;
    if (echo == EchoTo::kPipe) {
        int pipe_ends[2];
        if (pipe2(pipe_ends, O_CLOEXEC) != 0) abort();
        run.echo = pipe_ends[0];
        out = pipe_ends[1];
    } else {
        out = devnull(O_WRONLY);
    }
    run.pid = fork();
    if (run.pid == 0) exec_door(directory.c_str(), pair[1], out);
    // The bench drops its copies of the door's ends; while it held them, the caller's socket and
    // the echo pipe would not report end of file after the door exits.
    close(pair[1]);
    close(out);
    run.caller = pair[0];
    return run;
}

// Short writes are continued: if 10 of 25 bytes are taken, the next write starts at offset 10 with
// 15 to go. Failures other than EINTR end it without a report.
void write_all(int fd, const char* bytes, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Polls because wait4 has no timeout. Exit code 3 comes back as 3, death by signal 11 as 1011.
int wait_door(DoorRun& run, int timeout_ms, rusage* usage) {
    int64_t deadline = now_ns() + static_cast<int64_t>(timeout_ms) * 1000000;
    rusage ignored;
    for (;;) {
        int status = 0;
        pid_t done = wait4(run.pid, &status, WNOHANG, usage ? usage : &ignored);
        if (done == run.pid) {
            run.pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        }
        if (now_ns() > deadline) break;
        usleep(500);
    }
    // SIGKILL cannot be caught, so the blocking waitpid ends. Usage is not filled on this path.
    kill(run.pid, SIGKILL);
    waitpid(run.pid, nullptr, 0);
    run.pid = -1;
    return -1;
}

void close_door(DoorRun& run) {
    // A timeout of 0 still looks once, so a finished door is simply reaped and a running one is
    // killed. The pid test matters: kill with -1 would signal every process within reach.
    if (run.pid > 0) wait_door(run, 0);
    if (run.caller >= 0) close(run.caller);
    if (run.echo >= 0) close(run.echo);
    run.caller = run.echo = -1;
}

int64_t process_cpu_ns(pid_t pid) {
    std::string base = "/proc/" + std::to_string(pid);
    long long on_cpu = -1;
    if (std::ifstream(base + "/schedstat") >> on_cpu && on_cpu > 0) return on_cpu;
    std::ifstream stat(base + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may itself hold spaces and parentheses, so parsing starts after the last
    // one.
    size_t close_paren = text.rfind(')');
    if (close_paren == std::string::npos) return -1;
    // Fields after the command name: state is field 3, utime 14 and stime 15.
    const char* p = text.c_str() + close_paren + 2;
    long long field[13] = {};
    char state = 0;
    if (sscanf(p, "%c %lld %lld %lld %lld %lld %llu %llu %llu %llu %llu %lld %lld", &state,
               &field[0], &field[1], &field[2], &field[3], &field[4], &field[5], &field[6],
               &field[7], &field[8], &field[9], &field[10], &field[11]) != 13) {
        return -1;
    }
    // Index i holds field i + 4, so 10 and 11 are utime and stime. At 100 ticks a second, 4 ticks
    // make 40,000,000 ns.
    return (field[10] + field[11]) * (1000000000LL / sysconf(_SC_CLK_TCK));
}

long status_field(pid_t pid, const char* name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key = std::string(name) + ":";
    std::string word;
    while (status >> word) {
        if (word == key) {
            long value = -1;
            status >> value;
            return value;
        }
    }
    return -1;
}

// Returns an offset into this piece, not the stream. With tail "SELE" and data "CT: 9", "SELECT: "
// is found at 0 and ends at 0 + 8 - 4 = 4. The needle must not be empty.
long NeedleFinder::feed(const char* data, size_t length) {
    size_t keep = needle_.size() - 1;
    if (!tail_.empty()) {
        std::string joined = tail_ + std::string(data, std::min(length, keep));
        size_t at = joined.find(needle_);
        if (at != std::string::npos) {
            long end = static_cast<long>(at + needle_.size() - tail_.size());
            tail_.clear();
            return end;
        }
    }
    const void* hit = memmem(data, length, needle_.data(), needle_.size());
    if (hit != nullptr) {
        tail_.clear();
        return static_cast<const char*>(hit) - data + static_cast<long>(needle_.size());
    }
    tail_.append(data, length);
    // One byte less than the needle is enough to catch a split match, and too short to report an
    // old one twice.
    if (tail_.size() > keep) tail_.erase(0, tail_.size() - keep);
    return -1;
}

// Bytes after the needle in the same read are discarded, so a later call cannot find them.
bool read_until(int fd, const char* needle, int timeout_ms) {
    NeedleFinder finder(needle);
    int64_t deadline = now_ns() + static_cast<int64_t>(timeout_ms) * 1000000;
    char buffer[65536];
    for (;;) {
        int left = static_cast<int>((deadline - now_ns()) / 1000000);
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0) return false;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        if (finder.feed(buffer, static_cast<size_t>(n)) >= 0) return true;
    }
}
