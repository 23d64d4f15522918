// What a port's endpoint text names, parsed without touching the system.
//
// The text comes from TARNHOLM_PORT<N> (or is /dev/ttyS<N-1> when that is unset) and is
// one of: a path with an optional @RATE (a serial line, rate locked), fd:N (a descriptor
// the board left open), stdio, or tcp:HOST:PORT (HOST may be [v6-address]). A leading
// telnet: or raw: forces the telnet rules on or off; without it the driver decides from
// the kind of descriptor. parse_endpoint is the only entry; the driver opens what it says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class EndpointKind { kSerial, kFd, kStdio, kTcp };
enum class TelnetMode { kAuto, kOn, kOff };

struct EndpointAddress {
    EndpointKind kind = EndpointKind::kSerial;
    TelnetMode telnet = TelnetMode::kAuto;
    std::string path;         // serial line path, or the TCP host
    int32_t locked_rate = 0;  // serial line: @RATE, 0 when function 00h may set it
    int fd = -1;              // fd:N
    uint16_t tcp_port = 0;
};

// Fills `out` and returns true, or returns false with a short reason in `error`.
bool parse_endpoint(std::string_view text, EndpointAddress& out, std::string& error);

// True when `rate` is one a serial line can be locked at.
bool endpoint_rate_supported(int32_t rate);
