// Telnet rules for a caller's byte stream (RFC 854 and the option RFCs it leans on).
//
// TelnetCodec is a state machine over arbitrary splits of the received stream: IAC
// commands and subnegotiations (of any length) are stripped, IAC IAC becomes one FFh
// byte and CR NUL becomes CR. Every option request is answered once, following the
// option states, so that no negotiation loops: we agree to ECHO, SUPPRESS-GO-AHEAD and
// BINARY and refuse everything else. Replies collect in a bounded buffer that the driver
// sends and clears. encode() doubles FFh for the way out; offer() gives the start-up
// negotiation (WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL BINARY, DO BINARY).
#pragma once

#include <cstddef>
#include <cstdint>

class TelnetCodec {
public:
    // Decodes `n` received bytes into `data` (room for `n` bytes); returns how many data
    // bytes came out. Answers to negotiation are appended to the reply buffer.
    size_t receive(const uint8_t* in, size_t n, uint8_t* data);

    const uint8_t* reply_data() const { return reply_; }
    size_t reply_size() const { return reply_size_; }
    void reply_clear() { reply_size_ = 0; }

    // The start-up offer; also records the options as requested. Returns bytes written.
    size_t offer(uint8_t* out, size_t capacity);

    // Copies `n` bytes to `out` (room for 2 * `n`), doubling every FFh; returns the size.
    static size_t encode(const uint8_t* in, size_t n, uint8_t* out);

private:
    // Filled in by telnet.cpp.
    uint8_t state_ = 0;
    uint8_t command_ = 0;
    uint8_t us_[256] = {};    // our side of each option
    uint8_t him_[256] = {};   // the caller's side of each option
    uint8_t reply_[1024] = {};
    size_t reply_size_ = 0;
};
