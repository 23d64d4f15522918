// An open endpoint of a port, as the Linux driver sees it.
//
// The driver owns the buffers, the telnet rules and the carrier flag; an endpoint only
// moves bytes without blocking and knows what carrier, DTR, the rate, purging and flow
// control mean for its kind. Two files make them: endpoint_serial_posix.cpp for terminal
// lines (a path, or an inherited descriptor that is a terminal) and
// endpoint_stream_posix.cpp for sockets and pipes (fd:N, stdio, tcp:HOST:PORT).
// open_endpoint picks between them from an EndpointAddress.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "fossil/endpoint_address.h"

class ModemLines;

class Endpoint {
  public:
    Endpoint(int read_fd, int write_fd) : rfd_(read_fd), wfd_(write_fd) {}
    virtual ~Endpoint() = default;
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    int read_fd() const { return rfd_; }
    int write_fd() const { return wfd_; }

    // Bytes read (> 0), 0 when nothing is waiting, -1 when the caller is gone (end of
    // file, EIO, a reset).
    ssize_t read_some(uint8_t* buf, size_t n);
    // Bytes written (> 0), 0 when the line is full, -1 when the caller is gone.
    ssize_t write_some(const uint8_t* buf, size_t n);

    // True when the kernel raises SIGIO on each arrival of input and at the end of the
    // stream (endpoint_signal_input), so a read that found nothing need not be repeated
    // before the next signal.
    bool signals_input() const { return signals_input_; }

    // Carrier beyond "the descriptor is still good": DCD on a line with modem lines.
    virtual bool carrier() { return true; }
    virtual void set_rate_code(uint8_t) {}
    virtual void set_flow(uint8_t) {}
    virtual void purge_output() {}
    virtual void purge_input() {}
    virtual void raise_dtr() {}
    // Ends the call: DTR low on a line, shutdown on a socket, close on a pipe. Returns
    // false when the connection is gone afterwards (the port then has no carrier).
    virtual bool lower_dtr() = 0;
    // Lets go of the descriptors without hanging up; the endpoint is unusable afterwards.
    virtual void release() = 0;

  protected:
    bool socket_ = false;  // write with send(MSG_NOSIGNAL)
    bool signals_input_ = false;
    int rfd_;
    int wfd_;
};

struct OpenedEndpoint {
    std::unique_ptr<Endpoint> endpoint;
    bool tcp_socket = false;  // a TCP socket: telnet rules when it was inherited as fd:N
    std::string reason;       // why it failed, when `endpoint` is empty
};

OpenedEndpoint open_endpoint(const EndpointAddress& address, ModemLines& modem);

// Made by endpoint_serial_posix.cpp: a line opened by path, or a terminal the board left
// open (`adopted`: its settings are put back on release, its rate left alone).
OpenedEndpoint open_serial_path(const EndpointAddress& address, ModemLines& modem);
OpenedEndpoint adopt_terminal(int read_fd, int write_fd, ModemLines& modem);
// Made by endpoint_stream_posix.cpp: a socket or pipe the board left open (`owned`: ours
// to close, unlike standard input and output), or a connection to a local relay.
OpenedEndpoint adopt_stream(int read_fd, int write_fd, bool owned);
OpenedEndpoint open_tcp(const EndpointAddress& address);

// Closes `fd`; standard input and output are pointed at /dev/null instead, so that the
// numbers are not handed out again by a later open.
void endpoint_close_fd(int fd);
// Restores the descriptor status flags saved at adoption (O_NONBLOCK is shared with the
// board through the open file description).
void endpoint_restore_flags(int fd, int flags);
int endpoint_make_nonblocking(int fd);  // returns the previous flags, or -1
// Asks for SIGIO to this thread whenever input arrives on `fd` (O_ASYNC, undone with the
// saved flags); each one counts in endpoint_input_signals. False when that is not to be had.
bool endpoint_signal_input(int fd);
unsigned endpoint_input_signals();
