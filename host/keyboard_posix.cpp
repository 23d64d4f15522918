/*
 * Moves bytes from standard input through the key decoder into a ring of keys, with all state in
 * one file-wide object. A pump reads while input is ready and the ring has room, then releases an
 * escape sequence whose time is up. The end of input is final and flushes the decoder, so nothing
 * stays held after it.
 */
#include "host/keyboard_posix.h"

#include <errno.h>
#include <unistd.h>

#include "host/key_decoder.h"

namespace {

constexpr int kKeyBufferSize = 256;
constexpr uint8_t kCtrlC = 0x03;

struct Keyboard {
    KeyboardKind kind = KeyboardKind::none;
    bool at_end = false;
    bool interrupted = false;
    KeyDecoder decoder = {};
    uint8_t keys[kKeyBufferSize];
    int head = 0;  // next key to hand out
    int count = 0;
};

Keyboard keyboard;

int free_space() {
    return kKeyBufferSize - keyboard.count;
}

// Does not check for room: read_some() limits its reads so that there is enough. The index wraps,
// so head 250 with 10 keys buffered stores at 4.
void store(const uint8_t* keys, int count) {
    for (int i = 0; i < count; ++i) {
        keyboard.keys[(keyboard.head + keyboard.count) % kKeyBufferSize] = keys[i];
        ++keyboard.count;
    }
}

void decode(const uint8_t* bytes, int length, int64_t now_ms) {
    uint8_t keys[kKeyDecoderMaxOutput];
    for (int i = 0; i < length; ++i) {
        // From a pipe or file 03h is an ordinary key and goes on to the decoder.
        if (bytes[i] == kCtrlC && keyboard.kind == KeyboardKind::terminal) {
            keyboard.interrupted = true;
            continue;
        }
        int decoded = key_decoder_feed(keyboard.decoder, bytes[i], now_ms, keys);
        store(keys, decoded);
    }
}

void reach_end() {
    keyboard.at_end = true;
    uint8_t keys[kKeyDecoderMaxOutput];
    int released = key_decoder_flush(keyboard.decoder, keys);
    store(keys, released);
}

bool input_ready() {
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 0) <= 0) return false;
    // Standard input is not open, so no key can come. A hang-up returns true instead, and the read
    // that follows finds the end.
    if (in.revents & POLLNVAL) {
        reach_end();
        return false;
    }
    return true;
}

// One read of what is ready; false when there is nothing more to read for now.
bool read_some(int64_t now_ms) {
    // Decoding a chunk yields at most what was held plus the chunk, so this always fits.
    uint8_t bytes[kKeyBufferSize];
    // Keeps space for bytes the decoder already holds; an empty ring reads at most 251.
    int room = free_space() - kKeySequenceMax;
    if (room <= 0 || !input_ready()) return false;
    ssize_t got = read(STDIN_FILENO, bytes, room);
    if (got > 0) {
        decode(bytes, static_cast<int>(got), now_ms);
        // A full read suggests that more is waiting; a short one ends the pump's loop.
        return got == room;
    }
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) reach_end();
    return false;
}

}  // namespace

void keyboard_start(KeyboardKind kind) {
    keyboard.kind = kind;
    // Starting at the end keeps the pump from ever reading a stream that belongs to the caller.
    keyboard.at_end = kind == KeyboardKind::none;
    key_decoder_reset(keyboard.decoder);
}

void keyboard_pump(int64_t now_ms) {
    while (!keyboard.at_end && read_some(now_ms)) {
    }
    uint8_t keys[kKeyDecoderMaxOutput];
    int released = key_decoder_expire(keyboard.decoder, now_ms, keys);
    store(keys, released);
}

bool keyboard_has_key() {
    return keyboard.count > 0;
}

uint8_t keyboard_take() {
    // 0 is also the first half of an extended key; keyboard_has_key() tells the two apart.
    if (keyboard.count == 0) return 0;
    uint8_t key = keyboard.keys[keyboard.head];
    keyboard.head = (keyboard.head + 1) % kKeyBufferSize;
    --keyboard.count;
    return key;
}

bool keyboard_interrupted() {
    return keyboard.interrupted;
}

bool keyboard_poll_entry(pollfd* fd) {
    // With the ring this full read_some() takes nothing, so waiting input would end every poll at
    // once.
    if (keyboard.at_end || free_space() <= kKeySequenceMax) return false;
    *fd = {STDIN_FILENO, POLLIN, 0};
    return true;
}

int keyboard_wait_limit_ms(int64_t now_ms) {
    return key_decoder_wait_ms(keyboard.decoder, now_ms);
}

bool keyboard_finished() {
    return keyboard.count == 0 && keyboard.at_end;
}
