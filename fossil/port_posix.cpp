/*
 * Moves bytes between an endpoint and the two buffers of a Port, and settles when the caller
 * counts as gone. Input goes through port_pump into `rx`, where port_wait_byte waits for it and
 * port_take_byte removes it; output collects in `tx` through port_transmit or port_queue until
 * port_flush writes it. Loss has two sources: `lost` belongs to one port and is cleared by
 * port_release, while the drop flag covers the whole process and stays set until port_forget_drop,
 * so a port opened before that has no carrier.
 */
#include "fossil/port_posix.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fossil/driver_posix.h"
#include "fossil/modem_lines.h"

namespace {

// The driver wakes this often inside a wait to look at the modem lines again; a wait for
// the caller itself has no time limit.
constexpr int kWaitSliceMs = 1000;

// Received bytes reach the telnet codec in slices no longer than its reply buffer: no
// request is shorter than its answer, so no answer is dropped.
constexpr size_t kTelnetSlice = 1024;

volatile sig_atomic_t g_carrier_dropped = 0;
ModemLines* g_modem = nullptr;

std::string default_endpoint(int index) {
    return "/dev/ttyS" + std::to_string(index);
}

void report(int index, const std::string& where, const std::string& reason) {
    std::string line =
        "tarnholm: port " + std::to_string(index + 1) + " (" + where + "): " + reason + "\n";
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

// True means a write is worth trying again. A timeout alone does not end the wait: after 1000 ms
// with carrier still up it polls again, and an interrupted poll does the same once the drop flag
// has been checked. A wakeup without POLLOUT, such as a bare error or hangup, counts as loss.
bool wait_writable(Port& p) {
    for (;;) {
        pollfd pfd{p.endpoint->write_fd(), POLLOUT, 0};
        int rc = poll(&pfd, 1, kWaitSliceMs);
        if (port_carrier_dropped()) return false;
        if (rc > 0) return (pfd.revents & POLLOUT) != 0;
        if (rc < 0 && errno != EINTR) return false;
        if (rc == 0 && !p.endpoint->carrier()) return false;
    }
}

}  // namespace

bool port_carrier_dropped() {
    return g_carrier_dropped != 0;
}

void fossil_driver_drop_carrier() {
    g_carrier_dropped = 1;
}

void fossil_driver_set_modem_lines(ModemLines* lines) {
    g_modem = lines;
}

void port_forget_drop() {
    g_carrier_dropped = 0;
}

bool port_open(Port& p, int index) {
    port_release(p);
    // Set after port_release, which clears it, and before anything can fail, so a failed open
    // counts as tried too.
    p.tried = true;
    std::string var = "TARNHOLM_PORT" + std::to_string(index + 1);
    const char* env = getenv(var.c_str());
    // Index 0 reads TARNHOLM_PORT1 and falls back to /dev/ttyS0. A variable that is set but empty
    // is still parsed, not replaced by the default.
    std::string text = env ? env : default_endpoint(index);
    std::string where = env ? var + "=" + text : text + ", " + var + " not set";
    EndpointAddress address;
    std::string error;
    if (!parse_endpoint(text, address, error)) {
        report(index, where, "bad endpoint: " + error);
        return false;
    }
    signal(SIGPIPE, SIG_IGN);  // a vanished caller is carrier loss, never the end of us
    OpenedEndpoint opened = open_endpoint(address, g_modem ? *g_modem : modem_lines_posix());
    if (!opened.endpoint) {
        report(index, where, opened.reason);
        return false;
    }
    p.endpoint = std::move(opened.endpoint);
    p.telnet =
        address.telnet == TelnetMode::kOn ||
        (address.telnet == TelnetMode::kAuto && address.kind == EndpointKind::kFd && opened.tcp_socket);
    return true;
}

void port_release(Port& p) {
    // Destroying an endpoint closes nothing, so release has to run before the pointer is reset or
    // the descriptors would leak.
    if (p.endpoint) p.endpoint->release();
    p.endpoint.reset();
    p.tried = false;
    p.lost = false;
    p.telnet = false;
    p.offered = false;
    p.codec = TelnetCodec{};
    p.rx_head = p.rx_len = 0;
    p.dry = false;
    p.tx_len = 0;
}

// Unsent output is discarded, but `rx` stays, so bytes that arrived before the loss can still be
// taken.
void port_lose(Port& p) {
    p.lost = true;
    p.tx_len = 0;
}

bool port_has_carrier_now(const Port& p) {
    return p.endpoint && !p.lost && !port_carrier_dropped();
}

bool port_has_carrier(Port& p) {
    port_pump(p);
    return port_has_carrier_now(p) && p.endpoint->carrier();
}

void port_wake(Port& p) {
    p.dry = false;
}

void port_pump(Port& p) {
    if (!p.endpoint || p.lost) return;
    if (p.dry && p.endpoint->signals_input() && endpoint_input_signals() == p.dry_mark) return;
    p.dry = false;
    // Unread bytes move to the front so that appending at `rx + rx_len` is right: with rx_head 100
    // and rx_len 50, bytes 100 to 149 land at 0 to 49. The ranges may overlap, hence memmove.
    if (p.rx_head > 0) {
        memmove(p.rx, p.rx + p.rx_head, p.rx_len);
        p.rx_head = 0;
    }
    uint8_t raw[kPortRxCapacity];
    while (p.rx_len < kPortRxCapacity && !p.lost) {
        // Taken before the read: a signal for input that the read misses changes it.
        unsigned mark = endpoint_input_signals();
        // Asking only for the free room is enough with telnet too, as the codec never puts out
        // more data bytes than it takes in.
        ssize_t got = p.endpoint->read_some(raw, kPortRxCapacity - p.rx_len);
        if (got == 0) {
            p.dry = true;
            p.dry_mark = mark;
            return;
        }
        if (got < 0) {
            port_lose(p);
            return;
        }
        size_t n = static_cast<size_t>(got);
        if (!p.telnet) {
            memcpy(p.rx + p.rx_len, raw, n);
            p.rx_len += n;
            continue;
        }
        bool replied = false;
        for (size_t at = 0; at < n; at += kTelnetSlice) {
            size_t k = std::min(kTelnetSlice, n - at);
            p.rx_len += p.codec.receive(raw + at, k, p.rx + p.rx_len);
            replied = replied || p.codec.reply_size() > 0;
            port_queue(p, p.codec.reply_data(), p.codec.reply_size());
            p.codec.reply_clear();
        }
        // The answers are the driver's, not the door's: they go out now, so that a purge
        // of the door's output (09h) cannot take them and leave the caller waiting.
        if (replied) port_flush(p);
    }
}

// Handles more than the buffer holds: 10000 bytes into an empty `tx` go in as 8192, a flush, then
// 1808. When carrier goes, the rest is dropped.
void port_queue(Port& p, const uint8_t* data, size_t n) {
    while (n > 0 && port_has_carrier_now(p)) {
        if (p.tx_len == kPortTxCapacity) port_flush(p);
        size_t k = std::min(n, kPortTxCapacity - p.tx_len);
        memcpy(p.tx + p.tx_len, data, k);
        p.tx_len += k;
        data += k;
        n -= k;
    }
}

void port_transmit(Port& p, uint8_t byte) {
    if (!p.telnet && p.tx_len < kPortTxCapacity && port_has_carrier_now(p)) {
        p.tx[p.tx_len++] = byte;
        return;
    }
    if (!p.telnet) {
        port_queue(p, &byte, 1);
        return;
    }
    // Two bytes are needed because a data byte of FFh is sent doubled.
    uint8_t encoded[2];
    port_queue(p, encoded, TelnetCodec::encode(&byte, 1, encoded));
}

void port_flush(Port& p) {
    size_t done = 0;
    while (done < p.tx_len && port_has_carrier_now(p)) {
        ssize_t put = p.endpoint->write_some(p.tx + done, p.tx_len - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
        } else if (put < 0 || !wait_writable(p)) {
            // Zeroes tx_len as well, which ends the loop.
            port_lose(p);
        }
    }
    p.tx_len = 0;
}

bool port_wait_byte(Port& p) {
    for (;;) {
        // Carrier is sampled first because that call also fills `rx`; testing rx_len before
        // carrier lets the last bytes of a departed caller be delivered.
        bool carrier = port_has_carrier(p);
        if (p.rx_len > 0) return true;
        if (!carrier) return false;
        // Pending output must leave before the sleep, or the caller might never see the prompt
        // being waited on.
        port_flush(p);
        pollfd pfd{p.endpoint->read_fd(), POLLIN, 0};
        poll(&pfd, 1, kWaitSliceMs);
        port_wake(p);
    }
}

// Call only with rx_len above 0, as after port_wait_byte returned true: the count is unsigned and
// would wrap.
uint8_t port_take_byte(Port& p) {
    uint8_t byte = p.rx[p.rx_head];
    ++p.rx_head;
    --p.rx_len;
    return byte;
}
