// Local key decoding: terminal escape sequences to PC keystrokes.
//
// A terminal sends a cursor or function key as an escape sequence (xterm's CSI and SS3
// forms, VT220's CSI n ~, the Linux console's ESC [ [ A..E); the door expects what a PC
// keyboard gave, two reads: 0 and the key's scan code. The decoder holds bytes only while
// they are a proper prefix of a known sequence. A completed sequence becomes 0 and the
// scan code; a held sequence that stops matching, or that is not completed within
// kKeyDecoderTimeoutMs of its last byte (a lone Escape key), is released unchanged and in
// order, so every other input, a cursor-position answer included, passes through as is.
//
// A pure state machine fed bytes and the time they arrived: key_decoder_feed() for each
// byte, key_decoder_expire() when time passes with nothing new, key_decoder_flush() at the
// end of input, key_decoder_wait_ms() to know how long a caller may sleep.
#pragma once

#include <cstdint>

// The longest known sequence (ESC [ 2 4 ~); nothing longer is ever held.
constexpr int kKeySequenceMax = 5;
// The most bytes one call can produce; size output buffers with it.
constexpr int kKeyDecoderMaxOutput = kKeySequenceMax + 1;
constexpr int kKeyDecoderTimeoutMs = 25;

struct KeyDecoder {
    uint8_t held[kKeySequenceMax];
    int held_length;
    int64_t last_byte_ms;
};

void key_decoder_reset(KeyDecoder& decoder);

// Feeds one byte that arrived at `now_ms`. Writes the keys it completes or releases to
// `out` and returns how many.
int key_decoder_feed(KeyDecoder& decoder, uint8_t byte, int64_t now_ms, uint8_t* out);

// Releases a held sequence whose time is up at `now_ms`; returns the bytes written.
int key_decoder_expire(KeyDecoder& decoder, int64_t now_ms, uint8_t* out);

// Releases whatever is held, at once: no more input will come.
int key_decoder_flush(KeyDecoder& decoder, uint8_t* out);

// Milliseconds from `now_ms` until a held sequence expires (0 when it already has);
// -1 when nothing is held.
int key_decoder_wait_ms(const KeyDecoder& decoder, int64_t now_ms);
