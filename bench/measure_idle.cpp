// Processor use of a door waiting at the menu: its scheduler time over a quiet stretch,
// beside a process that only sleeps in poll on a socket with the door's 100 ms limit (the
// least a wait that still counts the seconds down can cost).
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fleet.h"
#include "measures.h"

namespace {

// Both counters run from the start of the process, so only the difference of two samples means
// anything.
struct IdleSample {
    int64_t cpu_ns = -1;
    long switches = -1;
    int64_t at_ns = 0;
};

IdleSample sample(pid_t pid) {
    // Braces evaluate left to right, so the time is read last, just after the counters.
    return IdleSample{process_cpu_ns(pid), status_field(pid, "voluntary_ctxt_switches"), now_ns()};
}

struct Sleeper {
    pid_t pid = -1;
    int line = -1;  // our end of the socket it sleeps on
};

Sleeper start_sleeper() {
    Sleeper s;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return s;
    s.pid = fork();
    if (s.pid == 0) {
        // Close-on-exec does not help here because the child never execs. Holding its own copy of
        // the far end would hide the hangup from its poll.
        close(pair[0]);
        pollfd p{pair[1], POLLIN, 0};
        // Zero is a timeout; data, a hangup or an error ends the loop.
        while (poll(&p, 1, 100) == 0) {
        }
        _exit(0);
    }
    close(pair[1]);
    s.line = pair[0];
    return s;
}

void stop_sleeper(Sleeper& s) {
    kill(s.pid, SIGKILL);
    waitpid(s.pid, nullptr, 0);
    close(s.line);
}

double share_of_a_core(const IdleSample& before, const IdleSample& after) {
    double seconds = static_cast<double>(after.at_ns - before.at_ns) / 1e9;
    // 2,000,000 ns of processor time over 2 s gives 0.1 percent.
    return 100.0 * static_cast<double>(after.cpu_ns - before.cpu_ns) / 1e9 / seconds;
}

}  // namespace

void measure_idle(const Settings& settings, std::vector<Row>& rows) {
    std::string directory = make_welcome_directory("Welcome.\n");
    std::vector<FleetDoor> one = start_fleet(directory, 1);
    std::string measure = format("CPU at the menu (%d s idle)", settings.idle_seconds);
    if (!drive_to_prompt(one, 10000)) {
        rows.push_back({measure, "no prompt", "-", "-", "< 0.1 %", verdict(false, false)});
        // No key is sent, so the door has one second to end before it is killed.
        finish_fleet(one, "", 1000);
        remove_directory(directory);
        return;
    }
    // Both processes are sampled around the same sleep, so they meet the same load on the machine.
    Sleeper sleeper = start_sleeper();
    IdleSample before = sample(one[0].run.pid);
    IdleSample sleeper_before = sample(sleeper.pid);
    sleep(static_cast<unsigned>(settings.idle_seconds));
    // The second samples must come before the two are ended, as their /proc entries go with them.
    IdleSample after = sample(one[0].run.pid);
    IdleSample sleeper_after = sample(sleeper.pid);
    stop_sleeper(sleeper);
    finish_fleet(one, "1", 5000);
    remove_directory(directory);

    double share = share_of_a_core(before, after);
    double base = share_of_a_core(sleeper_before, sleeper_after);
    // Exit code 1 answers the key "1", which shows that the door was still taking input after the
    // quiet stretch.
    bool ok = before.cpu_ns >= 0 && one[0].exit_code == 1;
    rows.push_back({measure, ok ? format("%.4f %% of a core", share) : "unreadable",
                    format("%.4f %% (poll loop)", base), format("%.1fx", share / base), "< 0.1 %",
                    verdict(ok, share < 0.1)});
    // A voluntary switch is counted when a process gives up the processor to wait, so 20 more over
    // 2 s reads as 10 wake-ups a second.
    double seconds = static_cast<double>(after.at_ns - before.at_ns) / 1e9;
    rows.push_back(
        {"  wake-ups at the menu",
         format("%.1f /s", static_cast<double>(after.switches - before.switches) / seconds),
         format("%.1f /s",
                static_cast<double>(sleeper_after.switches - sleeper_before.switches) / seconds),
         "-", "", ""});
}
