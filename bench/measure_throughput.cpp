// Display throughput: a large WELCOME.MSG shown to a caller on a socket who reads as
// fast as it can, against a plain copy of the same file to the same kind of socket. The
// clock starts with the first byte after the banner (the door pauses a second after it)
// and stops when the prompt has arrived.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "door_run.h"
#include "measures.h"

namespace {

constexpr int kLineLength = 78;  // then LF
constexpr size_t kChunk = 65536;

void write_welcome(const std::string& path, int mib) {
    std::ofstream out(path, std::ios::binary);
    const std::string words = "the tarn lies still under holm and heather, and the board is open ";
    long total = static_cast<long>(mib) << 20;
    std::string line;
    for (long n = 0, written = 0; written < total; ++n) {
        line = format("%08ld ", n) + words + words;
        line.resize(kLineLength);
        line += '\n';
        if (written + static_cast<long>(line.size()) > total) line.resize(total - written);
        out << line;
        written += static_cast<long>(line.size());
    }
}

struct Transfer {
    long bytes = 0;       // on the caller's socket, from the first timed byte
    long echo_bytes = 0;  // on the door's standard output
    int64_t first_ns = 0;
    int64_t last_ns = 0;
    int64_t door_cpu_ns = 0;  // the door's processor time over the same stretch
    bool complete = false;
    double mb_per_s() const {
        return last_ns > first_ns ? static_cast<double>(bytes) * 1e3 / (last_ns - first_ns) : 0;
    }
};

// One read of the caller's side; false when the stream ended or the needle arrived.
bool take(int fd, NeedleFinder* prompt, Transfer& t) {
    static char buffer[kChunk];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    if (t.first_ns == 0) t.first_ns = now_ns();
    t.bytes += n;
    t.last_ns = now_ns();
    return prompt == nullptr || prompt->feed(buffer, static_cast<size_t>(n)) < 0;
}

// Reads the caller's side (and the echo, when there is one) until the prompt or the end.
void receive(int caller, int echo, NeedleFinder* prompt, Transfer& t) {
    int64_t deadline = now_ns() + 120LL * 1000000000;
    static char sink[kChunk];
    for (;;) {
        pollfd fds[2] = {{caller, POLLIN, 0}, {echo, POLLIN, 0}};
        if (now_ns() > deadline || poll(fds, echo >= 0 ? 2 : 1, 5000) <= 0) return;
        if (fds[1].revents != 0 && echo >= 0) {
            ssize_t n = read(echo, sink, sizeof sink);
            if (n > 0) t.echo_bytes += n;
        }
        if (fds[0].revents != 0 && !take(caller, prompt, t)) {
            t.complete = true;
            return;
        }
    }
}

long drain(int fd) {
    static char sink[kChunk];
    long total = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return total;
        ssize_t n = read(fd, sink, sizeof sink);
        if (n <= 0) return total;
        total += n;
    }
}

Transfer door_transfer(const std::string& directory, EchoTo echo, long* peak_kb) {
    Transfer t;
    DoorRun run = start_door(directory, echo);
    if (read_until(run.caller, kProbeRequest, 5000)) {
        write_all(run.caller, kProbeAnswer, std::char_traits<char>::length(kProbeAnswer));
        if (read_until(run.caller, kAnsiBannerEnd, 5000)) {
            NeedleFinder prompt(kPrompt);
            int64_t cpu_before = process_cpu_ns(run.pid);
            receive(run.caller, run.echo, &prompt, t);
            t.door_cpu_ns = process_cpu_ns(run.pid) - cpu_before;
        }
    }
    *peak_kb = status_field(run.pid, "VmHWM");
    write_all(run.caller, "1", 1);
    // The rest of the echo, or the door would wait for room in the pipe as it ends.
    if (run.echo >= 0) t.echo_bytes += drain(run.echo);
    if (wait_door(run, 10000) != 1) t.complete = false;
    close_door(run);
    return t;
}

Transfer copy_transfer(const std::string& path) {
    Transfer t;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return t;
    pid_t child = fork();
    if (child == 0) {
        int in = open(path.c_str(), O_RDONLY);
        static char buffer[kChunk];
        for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;) write_all(pair[1], buffer, n);
        _exit(0);
    }
    close(pair[1]);
    receive(pair[0], -1, nullptr, t);
    close(pair[0]);
    waitpid(child, nullptr, 0);
    return t;
}

void add_row(const char* where, const Transfer& door, const Transfer& copy,
             std::vector<Row>& rows) {
    double ratio = copy.mb_per_s() > 0 ? door.mb_per_s() / copy.mb_per_s() : 0;
    rows.push_back({format("display, echo to %s", where),
                    door.complete ? format("%.1f MB/s", door.mb_per_s()) : "failed",
                    format("%.1f MB/s", copy.mb_per_s()), format("%.2f", ratio), ">= 0.5",
                    verdict(door.complete, ratio >= 0.5)});
    double busy = door.last_ns > door.first_ns ? 100.0 * static_cast<double>(door.door_cpu_ns) /
                                                     (door.last_ns - door.first_ns)
                                               : 0;
    rows.push_back(
        {"  door's processor use meanwhile", format("%.0f %% of a core", busy), "-", "-", "", ""});
}

}  // namespace

void measure_throughput(const Settings& settings, std::vector<Row>& rows) {
    std::string directory = make_welcome_directory("");
    std::string path = directory_file(directory, "WELCOME.MSG");
    write_welcome(path, settings.welcome_mib);
    rows.push_back({format("display of a %d MiB WELCOME.MSG (LF lines of %d)", settings.welcome_mib,
                           kLineLength),
                    "", "plain copy", "", "", ""});
    long peak_kb = -1;
    long ignored = -1;
    Transfer quiet = door_transfer(directory, EchoTo::kDevNull, &peak_kb);
    Transfer copy = copy_transfer(path);
    Transfer echoed = door_transfer(directory, EchoTo::kPipe, &ignored);
    add_row("/dev/null", quiet, copy, rows);
    add_row("a pipe the bench reads", echoed, copy, rows);
    rows.push_back(
        {"  echo bytes read from the pipe", format("%ld", echoed.echo_bytes), "-", "-", "", ""});
    rows.push_back({format("peak memory, door showing %d MiB", settings.welcome_mib),
                    format("%ld kB", peak_kb), "-", "-", "< 4 MiB",
                    verdict(peak_kb > 0, peak_kb < 4096)});
    remove_directory(directory);
}
