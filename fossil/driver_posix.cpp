// The Linux driver behind interrupt 14h: the FOSSIL functions over the port table.
//
// A port opens on 04h or, for a port never initialised, on its first call; one that
// cannot be opened behaves as a line without carrier. Port indexes beyond the table are
// such lines too, so no value of DX can do harm. fossil_driver_drop_carrier and
// fossil_driver_set_modem_lines live in port_posix.cpp, beside the state they set.
#include "fossil/driver_posix.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fossil/driver.h"
#include "fossil/port_posix.h"

namespace {

constexpr int kMaxPorts = 32;
constexpr uint8_t kHighestFunction = 0x1B;
constexpr uint8_t kRevision = 5;

// 03h, AH: data ready, room in the transmit buffer, transmit buffer empty.
constexpr uint8_t kLineDataReady = 0x01;
constexpr uint8_t kLineRoom = 0x20;
constexpr uint8_t kLineEmpty = 0x40;
// 03h, AL: bit 3 is always set.
constexpr uint8_t kModemAlwaysSet = 0x08;

Port g_ports[kMaxPorts];
Port g_nowhere;  // what a port beyond the table looks like: never opens

Port& port_for(int index) {
    return index < kMaxPorts ? g_ports[index] : g_nowhere;
}

// A port never initialised opens on first use; the result is remembered, so a missing
// endpoint is reported once.
Port& ready_port(int index) {
    Port& p = port_for(index);
    if (&p != &g_nowhere && !p.tried) port_open(p, index);
    return p;
}

uint16_t status(const Port& p, bool carrier) {
    uint8_t line = kLineRoom;
    if (p.rx_len > 0) line |= kLineDataReady;
    if (p.tx_len == 0) line |= kLineEmpty;
    uint8_t modem = kModemAlwaysSet | (carrier ? kFossilCarrierBit : 0);
    return static_cast<uint16_t>(line << 8 | modem);
}

// Kept out of line: its strings would otherwise make every call pay for their stack frame.
[[gnu::noinline]] void init(FossilRegs& r, int index) {
    Port& p = port_for(index);
    if (&p == &g_nowhere) {
        std::string line = "tarnholm: port " + std::to_string(index + 1) +
                           ": no such port (ports 1 to " + std::to_string(kMaxPorts) + ")\n";
        ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
        (void)ignored;
        r.ax = 0;
        return;
    }
    if (!p.endpoint && !port_open(p, index)) {
        r.ax = 0;
        return;
    }
    if (p.telnet && !p.offered) {
        uint8_t offer[64];
        port_queue(p, offer, p.codec.offer(offer, sizeof offer));
        p.offered = true;
    }
    if (p.endpoint && !p.lost) p.endpoint->raise_dtr();
    r.ax = kFossilSignature;
    r.bx = static_cast<uint16_t>(kRevision << 8 | kHighestFunction);
}

void deinit(int index) {
    Port& p = port_for(index);
    port_flush(p);
    port_release(p);
    p.tried = true;  // closed on purpose: stays closed until the next 04h
}

void dtr(Port& p, bool raise) {
    if (!p.endpoint) return;
    if (raise) {
        if (!p.lost) p.endpoint->raise_dtr();
        return;
    }
    port_flush(p);
    if (p.endpoint->lower_dtr()) return;
    p.endpoint.reset();  // its descriptors are closed already
    port_lose(p);
}

void purge_input(Port& p) {
    if (p.endpoint && !p.lost) p.endpoint->purge_input();
    port_pump(p);
    p.rx_head = p.rx_len = 0;
}

void purge_output(Port& p) {
    p.tx_len = 0;
    if (p.endpoint && !p.lost) p.endpoint->purge_output();
}

void peek(FossilRegs& r, Port& p) {
    port_pump(p);
    r.ax = p.rx_len > 0 ? p.rx[p.rx_head] : 0xFFFF;
}

void receive(FossilRegs& r, Port& p) {
    // Nothing comes on a line without carrier: 80h in AH as the timeout bit, AL 0.
    r.ax = port_wait_byte(p) ? port_take_byte(p) : 0x8000;
}

}  // namespace

void fossil_int14(FossilRegs& r) {
    // The door sends every byte with its own call: that one is answered first.
    if (regs_ah(r) == kFossilTransmit) {
        Port& p = ready_port(r.dx);
        port_transmit(p, regs_al(r));
        r.ax = status(p, port_has_carrier_now(p));
        return;
    }
    int index = r.dx;
    uint8_t al = regs_al(r);
    switch (regs_ah(r)) {
        case kFossilInit:
            init(r, index);
            return;
        case kFossilDeinit:
            deinit(index);
            return;
        case kFossilSetRate:
        case kFossilTransmit:
        case kFossilReceive:
        case kFossilStatus:
        case kFossilDtr:
        case kFossilPurgeOutput:
        case kFossilPurgeInput:
        case kFossilPeek:
        case kFossilFlowControl:
            break;
        default:
            return;  // not a function of ours: the registers stay as they were
    }
    Port& p = ready_port(index);
    switch (regs_ah(r)) {
        case kFossilSetRate:
            if (p.endpoint && !p.lost) p.endpoint->set_rate_code(al);
            r.ax = status(p, port_has_carrier_now(p));
            break;
        case kFossilTransmit:
            port_transmit(p, al);
            r.ax = status(p, port_has_carrier_now(p));
            break;
        case kFossilReceive:
            receive(r, p);
            break;
        case kFossilStatus: {
            bool carrier = port_has_carrier(p);
            r.ax = status(p, carrier);
            break;
        }
        case kFossilDtr:
            dtr(p, al != 0);
            break;
        case kFossilPurgeOutput:
            purge_output(p);
            break;
        case kFossilPurgeInput:
            purge_input(p);
            break;
        case kFossilPeek:
            peek(r, p);
            break;
        case kFossilFlowControl:
            if (p.endpoint && !p.lost) p.endpoint->set_flow(al);
            break;
        default:
            break;
    }
}

int fossil_driver_poll_fds(pollfd* fds, int max) {
    int n = 0;
    for (Port& p : g_ports) {
        if (n == max) break;
        if (!port_has_carrier_now(p) || p.rx_len > 0) continue;
        // The host sleeps on these next; whatever woke it, the port is read afterwards.
        port_wake(p);
        fds[n++] = pollfd{p.endpoint->read_fd(), POLLIN, 0};
    }
    return n;
}

bool fossil_driver_input_waiting() {
    for (const Port& p : g_ports) {
        if (p.rx_len > 0) return true;
    }
    return false;
}

void fossil_driver_flush() {
    for (Port& p : g_ports) port_flush(p);
}

bool fossil_driver_caller_on_stdio(int index) {
    std::string var = "TARNHOLM_PORT" + std::to_string(index + 1);
    const char* env = getenv(var.c_str());
    EndpointAddress address;
    std::string error;
    if (!env || !parse_endpoint(env, address, error)) return false;
    // fd:0 and fd:1 name the standard streams too: the host must not read the caller's
    // bytes as keys or write its echo to the caller.
    return address.kind == EndpointKind::kStdio ||
           (address.kind == EndpointKind::kFd &&
            (address.fd == STDIN_FILENO || address.fd == STDOUT_FILENO));
}

bool fossil_driver_any_port_open() {
    for (const Port& p : g_ports) {
        if (p.endpoint) return true;
    }
    return false;
}

void fossil_driver_shutdown() {
    for (Port& p : g_ports) {
        port_flush(p);
        port_release(p);
        p.tried = true;
    }
}

void fossil_driver_reset() {
    for (Port& p : g_ports) port_release(p);
    port_forget_drop();
}
