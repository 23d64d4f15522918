// Key-to-echo latency at the menu, against a plain echo process on the same kind of
// socket, and the probe answer to banner time of the same calls. A valid key ends the
// call, so each sample is a call of its own; doors are brought to the menu in batches
// and then given their key one at a time, so no two samples overlap.
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "fleet.h"
#include "measures.h"

namespace {

constexpr char kKey = '5';
constexpr int kBaselinePauseUs = 10000;

// Nanoseconds from sending the key to the arrival of its echo; -1 when it did not come.
double key_to_echo(int caller) {
    int64_t sent = now_ns();
    write_all(caller, &kKey, 1);
    char buffer[4096];
    for (;;) {
        pollfd p{caller, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) return -1;
        ssize_t n = read(caller, buffer, sizeof buffer);
        if (n <= 0) return -1;
        if (memchr(buffer, kKey, static_cast<size_t>(n)) != nullptr) {
            return static_cast<double>(now_ns() - sent);
        }
    }
}

struct Samples {
    std::vector<double> echo_ns;
    std::vector<double> banner_ns;
    int failures = 0;
};

void run_batch(const std::string& directory, int count, Samples& samples) {
    std::vector<FleetDoor> batch = start_fleet(directory, count);
    if (!drive_to_prompt(batch, 20000)) ++samples.failures;
    for (FleetDoor& d : batch) {
        if (d.stage < 3) continue;
        double echo = key_to_echo(d.run.caller);
        if (echo >= 0) samples.echo_ns.push_back(echo);
        samples.banner_ns.push_back(static_cast<double>(d.banner_ns - d.answered_ns));
    }
    finish_fleet(batch, "", 10000);
    for (const FleetDoor& d : batch) samples.failures += d.exit_code != kKey - '0';
}

[[noreturn]] void echo_child(int fd) {
    char c;
    while (read(fd, &c, 1) == 1) {
        if (write(fd, &c, 1) != 1) break;
    }
    _exit(0);
}

std::vector<double> echo_baseline(int runs) {
    int pair[2];
    std::vector<double> samples;
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return samples;
    pid_t child = fork();
    if (child == 0) {
        close(pair[0]);
        echo_child(pair[1]);
    }
    close(pair[1]);
    for (int i = 0; i < runs; ++i) {
        // Each door sits at its menu before its key, so the echo process waits too.
        usleep(kBaselinePauseUs);
        int64_t sent = now_ns();
        char c = kKey;
        if (write(pair[0], &c, 1) != 1 || read(pair[0], &c, 1) != 1) break;
        samples.push_back(static_cast<double>(now_ns() - sent));
    }
    close(pair[0]);
    waitpid(child, nullptr, 0);
    return samples;
}

std::string ms(double ns) {
    return format("%.3f ms", ns / 1e6);
}

}  // namespace

void measure_latency(const Settings& settings, std::vector<Row>& rows) {
    std::string directory = make_welcome_directory("Welcome.\n");
    Samples s;
    for (int done = 0; done < settings.latency_runs; done += settings.latency_batch) {
        run_batch(directory, std::min(settings.latency_batch, settings.latency_runs - done), s);
    }
    remove_directory(directory);
    std::vector<double> base = echo_baseline(settings.latency_runs);

    double median = percentile(s.echo_ns, 0.5);
    double base_median = percentile(base, 0.5);
    std::string calls = format("%zu calls", s.echo_ns.size());
    bool ok = s.failures == 0 && !s.echo_ns.empty();
    rows.push_back({"key to echo, median (" + calls + ")", ok ? ms(median) : "failed",
                    ms(base_median), format("%.1fx", median / base_median), "< 1 ms",
                    verdict(ok, median < 1e6)});
    rows.push_back({"key to echo, 99th percentile", ms(percentile(s.echo_ns, 0.99)),
                    ms(percentile(base, 0.99)), "-", "", ""});
    rows.push_back(
        {"probe answer to banner, median", ms(percentile(s.banner_ns, 0.5)), "-", "-", "", ""});
    rows.push_back(
        {"probe answer to banner, max", ms(percentile(s.banner_ns, 1.0)), "-", "-", "", ""});
    if (s.failures > 0) {
        rows.push_back({"  calls that went wrong", format("%d", s.failures), "-", "-", "0",
                        verdict(false, false)});
    }
}
