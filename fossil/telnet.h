// Telnet rules for a caller's byte stream (RFC 854 and the option RFCs it leans on).
//
// TelnetCodec is a state machine over arbitrary splits of the received stream: IAC
// commands and subnegotiations (of any length) are stripped, IAC IAC becomes one FFh
// byte and CR NUL becomes CR. Every option request is answered once, following the
// option states, so that no negotiation loops: we agree to ECHO, SUPPRESS-GO-AHEAD and
// BINARY and refuse everything else. Replies collect in a bounded buffer that the driver
// sends and clears. encode() doubles FFh for the way out; offer() gives the start-up
// negotiation (WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL BINARY, DO BINARY).
//
// The option states follow RFC 1143 (NO, YES, WANTYES) without WANTNO, since we never
// withdraw an option ourselves, plus a REFUSED mark: an option we turned down once is
// never answered again, so a peer that keeps asking cannot keep us talking.
#pragma once

#include <cstddef>
#include <cstdint>

class TelnetCodec {
  public:
    // Replies beyond this many bytes are dropped until the driver clears the buffer; the
    // request behind a dropped reply is treated as never received.
    static constexpr size_t kReplyCapacity = 1024;

    // Decodes `n` received bytes into `data` (room for `n` bytes); returns how many data
    // bytes came out. Answers to negotiation are appended to the reply buffer.
    size_t receive(const uint8_t* in, size_t n, uint8_t* data);

    const uint8_t* reply_data() const { return reply_; }
    size_t reply_size() const { return reply_size_; }
    void reply_clear() { reply_size_ = 0; }

    // The start-up offer; also records the options as requested. Returns bytes written.
    // An option that is already on or already offered is left out, as is whatever does
    // not fit in `capacity` (12 bytes hold the whole offer).
    size_t offer(uint8_t* out, size_t capacity);

    // Copies `n` bytes to `out` (room for 2 * `n`), doubling every FFh; returns the size.
    static size_t encode(const uint8_t* in, size_t n, uint8_t* out);

  private:
    void step(uint8_t b, uint8_t* data, size_t& out);
    void data_byte(uint8_t b, uint8_t* data, size_t& out);
    void command(uint8_t b, uint8_t* data, size_t& out);
    void negotiate(uint8_t verb, uint8_t option);
    void asked_on(uint8_t& state, bool agree, uint8_t yes, uint8_t no, uint8_t option);
    void asked_off(uint8_t& state, uint8_t no, uint8_t option);
    bool reply(uint8_t verb, uint8_t option);

    uint8_t state_ = 0;      // where the stream is: data, after IAC, in a subnegotiation...
    uint8_t command_ = 0;    // WILL/WONT/DO/DONT waiting for its option byte
    bool cr_ = false;        // the last data byte was CR, so a NUL after it is padding
    uint8_t us_[256] = {};   // our side of each option
    uint8_t him_[256] = {};  // the caller's side of each option
    uint8_t reply_[kReplyCapacity] = {};
    size_t reply_size_ = 0;
};
