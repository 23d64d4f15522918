/*
 * Turns endpoint text into an EndpointAddress or a short reason for refusing it. parse_endpoint
 * takes off an optional telnet mode, then picks a parser by the next prefix; whatever matches none
 * is taken as a serial path. The parsers narrow a view of the caller's text and copy only the
 * final path or host. On failure the output may be partly filled, so use it only after a true
 * result.
 */
#include "fossil/endpoint_address.h"

#include <charconv>

namespace {

constexpr int32_t kLockableRates[] = {300,   600,   1200,   2400,   4800,   9600,  19200,
                                      38400, 57600, 115200, 230400, 460800, 921600};

// A whole decimal number in [min, max]; no sign, no spaces, no trailing text.
bool parse_number(std::string_view text, int64_t min, int64_t max, int64_t& value) {
    // from_chars would accept a minus sign, so the first character has to be a digit.
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "80x" fails because parsing stops at the x, and a number too large for 64 bits fails through
    // ec.
    return ec == std::errc() && end == text.data() + text.size() && value >= min && value <= max;
}

// The view changes only on a match. Text shorter than the prefix is no special case, since substr
// clamps the length and the comparison fails.
bool strip_prefix(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
}

bool parse_fd(std::string_view text, EndpointAddress& out, std::string& error) {
    int64_t fd = 0;
    if (!parse_number(text, 0, 65535, fd)) {
        error = "fd: needs a descriptor number";
        return false;
    }
    out.kind = EndpointKind::kFd;
    out.fd = static_cast<int>(fd);
    return true;
}

bool parse_tcp(std::string_view text, EndpointAddress& out, std::string& error) {
    // The last colon separates the port, so the colons of an IPv6 address stay in the host:
    // "[::1]:23" gives "[::1]" and 23.
    size_t colon = text.rfind(':');
    int64_t port = 0;
    if (colon == std::string_view::npos || !parse_number(text.substr(colon + 1), 1, 65535, port)) {
        error = "tcp: needs HOST:PORT with a port from 1 to 65535";
        return false;
    }
    std::string_view host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    // Checked after the brackets are removed, so "[]:23" is refused as well as ":23".
    if (host.empty()) {
        error = "tcp: needs a host";
        return false;
    }
    out.kind = EndpointKind::kTcp;
    out.path = host;
    out.tcp_port = static_cast<uint16_t>(port);
    return true;
}

bool parse_serial(std::string_view text, EndpointAddress& out, std::string& error) {
    // Whatever follows the last @ must be a rate, so a path that itself contains @ needs one
    // added: "/dev/a@b" is refused, while "/dev/a@b@9600" gives the path "/dev/a@b".
    size_t at = text.rfind('@');
    if (at != std::string_view::npos) {
        int64_t rate = 0;
        // The INT32_MAX bound is tested first, so the cast for the table lookup cannot change the
        // value.
        if (!parse_number(text.substr(at + 1), 1, INT32_MAX, rate) ||
            !endpoint_rate_supported(static_cast<int32_t>(rate))) {
            error = "@RATE is not a supported line rate";
            return false;
        }
        out.locked_rate = static_cast<int32_t>(rate);
        text = text.substr(0, at);
    }
    if (text.empty()) {
        error = "empty endpoint";
        return false;
    }
    out.kind = EndpointKind::kSerial;
    out.path = text;
    return true;
}

}  // namespace

bool endpoint_rate_supported(int32_t rate) {
    for (int32_t r : kLockableRates) {
        if (r == rate) return true;
    }
    return false;
}

bool parse_endpoint(std::string_view text, EndpointAddress& out, std::string& error) {
    out = EndpointAddress{};
    // One mode prefix at most is removed; in "telnet:raw:x" the rest, "raw:x", becomes a serial
    // path.
    if (strip_prefix(text, "telnet:")) {
        out.telnet = TelnetMode::kOn;
    } else if (strip_prefix(text, "raw:")) {
        out.telnet = TelnetMode::kOff;
    }
    if (strip_prefix(text, "fd:")) return parse_fd(text, out, error);
    if (strip_prefix(text, "tcp:")) return parse_tcp(text, out, error);
    // Needs the exact word: "stdio2" falls through to the serial parser as a path.
    if (text == "stdio") {
        out.kind = EndpointKind::kStdio;
        return true;
    }
    return parse_serial(text, out, error);
}
