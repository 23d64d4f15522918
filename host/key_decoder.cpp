/*
 * Matches input bytes one at a time against a table of escape sequences and gives out either a
 * scan code or the bytes untouched. Each byte is tried together with those already held: a full
 * match empties the hold, a prefix extends it, a mismatch releases it. All state lives in the
 * caller's KeyDecoder, and the times passed in must come from one clock.
 */
#include "host/key_decoder.h"

#include <cstring>

namespace {

struct KnownKey {
    const char* sequence;
    uint8_t scan;
};

// No entry is a prefix of another, so a full match is final the moment it completes.
constexpr KnownKey kKnownKeys[] = {
    // xterm, normal and application cursor mode.
    {"\x1b[A", 0x48},
    {"\x1b[B", 0x50},
    {"\x1b[C", 0x4D},
    {"\x1b[D", 0x4B},
    {"\x1b[H", 0x47},
    {"\x1b[F", 0x4F},
    {"\x1bOA", 0x48},
    {"\x1bOB", 0x50},
    {"\x1bOC", 0x4D},
    {"\x1bOD", 0x4B},
    {"\x1bOH", 0x47},
    {"\x1bOF", 0x4F},
    {"\x1bOP", 0x3B},
    {"\x1bOQ", 0x3C},
    {"\x1bOR", 0x3D},
    {"\x1bOS", 0x3E},
    // VT220 editing keypad; 7 and 8 are rxvt's Home and End.
    {"\x1b[1~", 0x47},
    {"\x1b[2~", 0x52},
    {"\x1b[3~", 0x53},
    {"\x1b[4~", 0x4F},
    {"\x1b[5~", 0x49},
    {"\x1b[6~", 0x51},
    {"\x1b[7~", 0x47},
    {"\x1b[8~", 0x4F},
    // VT220 function keys.
    {"\x1b[11~", 0x3B},
    {"\x1b[12~", 0x3C},
    {"\x1b[13~", 0x3D},
    {"\x1b[14~", 0x3E},
    {"\x1b[15~", 0x3F},
    {"\x1b[17~", 0x40},
    {"\x1b[18~", 0x41},
    {"\x1b[19~", 0x42},
    {"\x1b[20~", 0x43},
    {"\x1b[21~", 0x44},
    {"\x1b[23~", 0x85},
    {"\x1b[24~", 0x86},
    // Linux console F1-F5.
    {"\x1b[[A", 0x3B},
    {"\x1b[[B", 0x3C},
    {"\x1b[[C", 0x3D},
    {"\x1b[[D", 0x3E},
    {"\x1b[[E", 0x3F},
};

enum class Match { none, prefix, full };

// Compares only the first `length` bytes of an entry, so a longer entry counts as a prefix: ESC [
// 1 is one of both ESC [ 1 ~ and ESC [ 1 1 ~. `scan` is written on a full match only.
Match match_known(const uint8_t* bytes, int length, uint8_t* scan) {
    Match best = Match::none;
    for (const KnownKey& key : kKnownKeys) {
        int key_length = static_cast<int>(std::strlen(key.sequence));
        if (key_length < length || std::memcmp(key.sequence, bytes, length) != 0) continue;
        if (key_length == length) {
            *scan = key.scan;
            return Match::full;
        }
        best = Match::prefix;
    }
    return best;
}

// With nothing held this writes nothing and returns 0, so callers need no check of their own.
int release(KeyDecoder& decoder, uint8_t* out) {
    int count = decoder.held_length;
    std::memcpy(out, decoder.held, count);
    decoder.held_length = 0;
    return count;
}

// A byte that no held sequence is waiting for.
int start_fresh(KeyDecoder& decoder, uint8_t byte, int64_t now_ms, uint8_t* out) {
    if (byte != 0x1B) {
        out[0] = byte;
        return 1;
    }
    // Every known sequence begins with ESC, so no other byte is worth holding here.
    decoder.held[0] = byte;
    decoder.held_length = 1;
    decoder.last_byte_ms = now_ms;
    return 0;
}

}  // namespace

void key_decoder_reset(KeyDecoder& decoder) {
    decoder.held_length = 0;
    decoder.last_byte_ms = 0;
}

int key_decoder_feed(KeyDecoder& decoder, uint8_t byte, int64_t now_ms, uint8_t* out) {
    // Must come before matching, or a [ typed long after a lone Escape would be joined to it.
    // Releasing empties the hold, so a nonzero count always takes the return below.
    int count = key_decoder_expire(decoder, now_ms, out);
    if (decoder.held_length == 0) return count + start_fresh(decoder, byte, now_ms, out + count);

    // The held bytes are a proper prefix, four at most, so the new byte still fits.
    uint8_t candidate[kKeySequenceMax];
    std::memcpy(candidate, decoder.held, decoder.held_length);
    candidate[decoder.held_length] = byte;
    uint8_t scan = 0;
    switch (match_known(candidate, decoder.held_length + 1, &scan)) {
        case Match::full:
            decoder.held_length = 0;
            out[0] = 0;
            out[1] = scan;
            return 2;
        case Match::prefix:
            decoder.held[decoder.held_length++] = byte;
            decoder.last_byte_ms = now_ms;
            return 0;
        case Match::none:
            break;
    }
    // The new byte may itself open a sequence: ESC ESC [ A gives out the first ESC, holds the
    // second and ends as 0, 48h.
    count = release(decoder, out);
    return count + start_fresh(decoder, byte, now_ms, out + count);
}

int key_decoder_expire(KeyDecoder& decoder, int64_t now_ms, uint8_t* out) {
    if (key_decoder_wait_ms(decoder, now_ms) != 0) return 0;
    return release(decoder, out);
}

int key_decoder_flush(KeyDecoder& decoder, uint8_t* out) {
    return release(decoder, out);
}

int key_decoder_wait_ms(const KeyDecoder& decoder, int64_t now_ms) {
    if (decoder.held_length == 0) return -1;
    // A last byte at 1000 ms leaves 15 at 1010 and 0 from 1025 on, when key_decoder_expire() lets
    // the bytes go.
    int64_t left = decoder.last_byte_ms + kKeyDecoderTimeoutMs - now_ms;
    return left > 0 ? static_cast<int>(left) : 0;
}
