/*
 * Formats figures, picks percentiles from samples and prints the result rows as an aligned text
 * table. The table takes two passes over the rows: the first widens each column to its longest
 * cell, the second prints every row with those widths.
 */
#include "report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

std::string format(const char* pattern, ...) {
    // Longer results are cut to 255 characters, since vsnprintf keeps the last place for the
    // terminator.
    char buffer[256];
    va_list args;
    va_start(args, pattern);
    vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

// Takes the nearest rank without interpolating: 5 samples at share 0.95 give 0.95 * 4 + 0.5 = 4.3,
// so index 4. The by-value parameter lets the sort leave the caller's order alone.
double percentile(std::vector<double> samples, double share) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    size_t at = static_cast<size_t>(share * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(at, samples.size() - 1)];
}

const char* verdict(bool worked, bool met) {
    if (!worked) return "FAILED";
    return met ? "ok" : "missed";
}

namespace {

// The starting widths are the lengths of the header words, so a column never gets narrower than
// its heading.
struct Widths {
    size_t measure = 7, door = 4, baseline = 8, ratio = 5, target = 6;
};

void print_row(const Widths& w, const Row& r) {
    printf("%-*s  %-*s  %-*s  %-*s  %-*s  %s\n", static_cast<int>(w.measure), r.measure.c_str(),
           static_cast<int>(w.door), r.door.c_str(), static_cast<int>(w.baseline),
           r.baseline.c_str(), static_cast<int>(w.ratio), r.ratio.c_str(),
           static_cast<int>(w.target), r.target.c_str(), r.verdict.c_str());
}

}  // namespace

void print_table(const std::vector<Row>& rows) {
    Widths w;
    for (const Row& r : rows) {
        w.measure = std::max(w.measure, r.measure.size());
        w.door = std::max(w.door, r.door.size());
        w.baseline = std::max(w.baseline, r.baseline.size());
        w.ratio = std::max(w.ratio, r.ratio.size());
        w.target = std::max(w.target, r.target.size());
    }
    Row header{"measure", "door", "baseline", "ratio", "target", "result"};
    print_row(w, header);
    // The 16 covers five gaps of two spaces plus six characters for the last column, as in
    // "result" or "FAILED".
    std::string rule(w.measure + w.door + w.baseline + w.ratio + w.target + 16, '-');
    printf("%s\n", rule.c_str());
    for (const Row& r : rows) print_row(w, r);
}
