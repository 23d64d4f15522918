// Many doors on one machine at once, each with its own caller: all brought to the menu,
// each given a selection (1 to 9 in turn), all expected to end with that selection.
#include <algorithm>

#include "fleet.h"
#include "measures.h"

namespace {

// finish_fleet sends these and add_up checks against them with the same modulo, so both must use
// one string, and it must hold digits only.
const std::string kSelections = "123456789";

// With no readable peak, peak_kb stays 0 and peaks stays empty.
struct FleetTotals {
    int right_exits = 0;
    int at_menu = 0;
    double cpu_s = 0;
    long peak_kb = 0;
    std::vector<double> peaks;
};

FleetTotals add_up(const std::vector<FleetDoor>& fleet) {
    FleetTotals t;
    for (size_t i = 0; i < fleet.size(); ++i) {
        const FleetDoor& d = fleet[i];
        t.at_menu += d.stage == 3;
        // Door 10 was sent kSelections[1], which is '2', so it must exit with 2. A door that never
        // gave a code has -1 and cannot match.
        t.right_exits += d.exit_code == kSelections[i % kSelections.size()] - '0';
        // User and system time together: 7000 and 5000 microseconds add 0.012 s.
        t.cpu_s += static_cast<double>(d.usage.ru_utime.tv_sec + d.usage.ru_stime.tv_sec) +
                   static_cast<double>(d.usage.ru_utime.tv_usec + d.usage.ru_stime.tv_usec) / 1e6;
        t.peak_kb = std::max(t.peak_kb, d.peak_kb);
        // Doors that missed the prompt hold -1 and are left out, or they would pull the median
        // down.
        if (d.peak_kb > 0) t.peaks.push_back(static_cast<double>(d.peak_kb));
    }
    return t;
}

}  // namespace

void measure_fleet(const Settings& settings, std::vector<Row>& rows) {
    std::string directory = make_welcome_directory("Welcome.\n");
    int64_t started = now_ns();
    std::vector<FleetDoor> fleet = start_fleet(directory, settings.fleet_size);
    // A false result needs no branch: add_up counts the doors at stage 3, and finish_fleet ends
    // the others too.
    drive_to_prompt(fleet, 60000);
    int64_t at_menu = now_ns();
    finish_fleet(fleet, kSelections, 60000);
    int64_t ended = now_ns();
    remove_directory(directory);

    FleetTotals t = add_up(fleet);
    int n = settings.fleet_size;
    rows.push_back({"peak memory, one door (median)", format("%.0f kB", percentile(t.peaks, 0.5)),
                    "-", "-", "< 4 MiB",
                    verdict(!t.peaks.empty(), percentile(t.peaks, 0.5) < 4096)});
    rows.push_back({format("%d doors at once: right exit codes", n),
                    format("%d of %d", t.right_exits, n), "-", "-", format("%d", n),
                    verdict(t.right_exits == n, true)});
    rows.push_back({"  reached the menu", format("%d of %d", t.at_menu, n), "-", "-", "", ""});
    rows.push_back({"  wall time, start to last exit", format("%.2f s", (ended - started) / 1e9),
                    "-", "-", "", ""});
    rows.push_back({"  of which start to all at the menu",
                    format("%.2f s", (at_menu - started) / 1e9), "-", "-", "", ""});
    rows.push_back({"  processor time of all doors", format("%.3f s", t.cpu_s), "-", "-", "", ""});
    // With 50 doors and 0.6 s in total this gives 12 ms.
    rows.push_back({"  per door", format("%.2f ms", 1e3 * t.cpu_s / n), "-", "-", "", ""});
    rows.push_back({"  max peak memory of a door", format("%ld kB", t.peak_kb), "-", "-", "", ""});
}
