// One port of the Linux driver: its endpoint, the telnet rules, and the two buffers.
//
// Received bytes are read ahead without blocking (port_pump), run through the telnet
// rules when they apply, and wait decoded in `rx`; the codec's replies join the transmit
// buffer, which is then flushed at once. Transmit collects in `tx` and goes out in
// port_flush, which waits in poll while a slow caller catches up and drops the buffer
// when the caller has gone. A port whose caller has gone keeps its descriptors until it
// is released, without hanging up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fossil/endpoint_posix.h"
#include "fossil/telnet.h"

constexpr size_t kPortRxCapacity = 4096;
constexpr size_t kPortTxCapacity = 8192;

struct Port {
    std::unique_ptr<Endpoint> endpoint;
    bool tried = false;  // opened once already: only 04h opens it again
    bool lost = false;   // the caller has gone
    bool telnet = false;
    bool offered = false;  // the telnet start-up offer is queued
    TelnetCodec codec;
    uint8_t rx[kPortRxCapacity];
    size_t rx_head = 0;
    size_t rx_len = 0;
    // The last read found nothing, and no input signal has come since `dry_mark`.
    bool dry = false;
    unsigned dry_mark = 0;
    uint8_t tx[kPortTxCapacity];
    size_t tx_len = 0;
};

// Set by fossil_driver_drop_carrier, possibly from a signal handler.
bool port_carrier_dropped();
void port_forget_drop();

// Opens the port's endpoint from the environment; on failure writes one line naming the
// port, the endpoint and the reason to standard error.
bool port_open(Port& p, int index);
void port_release(Port& p);  // lets go without hanging up and forgets the port

// Reads what is waiting. On an endpoint that signals input, a port found dry is not read
// again until a signal has come or port_wake marks it, which saves the door a system call
// per displayed line (it asks for carrier and for a key on every one).
void port_pump(Port& p);
void port_wake(Port& p);
// Carrier as the line watch sees it: reads what is waiting first, so that an end of file
// is noticed here. port_has_carrier_now is the cheap form, without system calls.
bool port_has_carrier(Port& p);
bool port_has_carrier_now(const Port& p);
void port_lose(Port& p);

void port_queue(Port& p, const uint8_t* data, size_t n);  // as is, no telnet encoding
void port_transmit(Port& p, uint8_t byte);                // with the telnet rules
void port_flush(Port& p);
// Blocks until a decoded byte is waiting or the caller has gone; true for a byte.
bool port_wait_byte(Port& p);
uint8_t port_take_byte(Port& p);
