// The measurements. Each one starts its own doors, bounds every wait, and adds its rows;
// a door that does not behave as expected gives a row that says so instead of a figure.
#pragma once

#include <vector>

#include "report.h"

void measure_idle(const Settings& settings, std::vector<Row>& rows);
// Key-to-echo latency and, from the same calls, probe answer to banner.
void measure_latency(const Settings& settings, std::vector<Row>& rows);
void measure_throughput(const Settings& settings, std::vector<Row>& rows);
void measure_fleet(const Settings& settings, std::vector<Row>& rows);
