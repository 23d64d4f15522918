// tarnholm_bench: runs the built door with callers on local sockets and prints what it
// costs and how fast it answers, beside a plain baseline where there is one.
//
//   tarnholm_bench           the full run (about half a minute)
//   tarnholm_bench --quick   fewer and shorter runs, for a smoke test
//
// It ends with 1 when a door misbehaved (FAILED in the table); a figure that misses its
// target is reported as "missed" and does not change the exit code.
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "door_run.h"
#include "measures.h"

namespace {

Settings quick_settings() {
    Settings s;
    s.quick = true;
    s.idle_seconds = 2;
    s.latency_runs = 20;
    s.latency_batch = 10;
    s.welcome_mib = 4;
    s.fleet_size = 50;
    return s;
}

// Each door of the fleet costs the bench one descriptor and the door a handful.
void raise_descriptor_limit(int doors) {
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    rlim_t wanted = static_cast<rlim_t>(doors) * 2 + 64;
    if (limit.rlim_cur >= wanted) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

void print_machine(const Settings& s) {
    char date[64];
    time_t now = time(nullptr);
    strftime(date, sizeof date, "%Y-%m-%d %H:%M", localtime(&now));
    utsname u{};
    uname(&u);
    printf("tarnholm_bench%s: %s, %ld processors, Linux %s\n", s.quick ? " --quick" : "", date,
           sysconf(_SC_NPROCESSORS_ONLN), u.release);
    printf("door: %s\n\n", TARNHOLM_BINARY);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            settings = quick_settings();
        } else {
            fprintf(stderr, "usage: %s [--quick]\n", argv[0]);
            return 2;
        }
    }
    raise_descriptor_limit(settings.fleet_size);
    print_machine(settings);
    std::vector<Row> rows;
    measure_idle(settings, rows);
    measure_latency(settings, rows);
    measure_throughput(settings, rows);
    measure_fleet(settings, rows);
    print_table(rows);
    for (const Row& r : rows) {
        if (r.verdict == "FAILED") return 1;
    }
    return 0;
}
