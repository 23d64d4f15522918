// What the measurements share: the run's settings, the rows of the table they fill, and
// the arithmetic on samples. Each measurement is one function (measures.h) that adds its
// rows; the main program prints them side by side at the end.
#pragma once

#include <string>
#include <vector>

struct Settings {
    bool quick = false;
    int idle_seconds = 10;
    int latency_runs = 200;
    int latency_batch = 25;  // doors brought to the menu together, then measured one by one
    int welcome_mib = 16;
    int fleet_size = 500;
};

struct Row {
    std::string measure;
    std::string door;
    std::string baseline;  // "-" when there is none
    std::string ratio;     // door relative to the baseline, where that means something
    std::string target;
    std::string verdict;  // "ok", "missed", "FAILED" or "" without a target
};

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// The value below which `share` (0..1) of the samples lie; 0 for no samples.
double percentile(std::vector<double> samples, double share);
// FAILED when the door did not do what the measurement needs (no prompt, a wrong exit
// code), else whether the figure meets its target.
const char* verdict(bool worked, bool met);
void print_table(const std::vector<Row>& rows);
