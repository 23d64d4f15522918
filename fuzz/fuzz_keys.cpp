// The local key decoder: arbitrary terminal input at arbitrary times.
//
// Each input byte pair is a time step (0 to 63 ms) and a byte; a step of 64 or more lets
// the decoder expire a held sequence first. Properties: nothing is held past the longest
// sequence, no byte is invented or reordered (with each 0 + scan code pair taken out, the
// output is a subsequence of the input, and each pair stood for at least three input
// bytes), input without ESC passes unchanged, and a flush leaves nothing held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/key_decoder.h"

namespace {

void check(bool ok) {
    if (!ok) abort();
}

bool is_subsequence(const std::vector<uint8_t>& part, const std::vector<uint8_t>& whole) {
    size_t at = 0;
    for (uint8_t b : whole) {
        if (at < part.size() && part[at] == b) ++at;
    }
    return at == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KeyDecoder decoder;
    key_decoder_reset(decoder);
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    uint8_t chunk[kKeyDecoderMaxOutput];
    int64_t now = 0;
    bool has_escape = false;
    bool has_nul = false;
    for (size_t i = 0; i + 1 < size; i += 2) {
        now += data[i] & 0x7F;
        if (data[i] & 0x40) {
            int n = key_decoder_expire(decoder, now, chunk);
            out.insert(out.end(), chunk, chunk + n);
        }
        uint8_t byte = data[i + 1];
        has_escape |= byte == 0x1B;
        has_nul |= byte == 0;
        in.push_back(byte);
        int n = key_decoder_feed(decoder, byte, now, chunk);
        check(n >= 0 && n <= kKeyDecoderMaxOutput);
        out.insert(out.end(), chunk, chunk + n);
        check(decoder.held_length >= 0 && decoder.held_length <= kKeySequenceMax);
    }
    int n = key_decoder_flush(decoder, chunk);
    out.insert(out.end(), chunk, chunk + n);
    check(decoder.held_length == 0 && key_decoder_wait_ms(decoder, now) == -1);

    check(out.size() <= in.size());
    if (!has_escape) check(out == in);
    if (has_nul) return 0;  // a typed NUL would look like the start of a key pair
    std::vector<uint8_t> plain;
    size_t pairs = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == 0) {
            check(i + 1 < out.size());
            ++pairs;
            ++i;
        } else {
            plain.push_back(out[i]);
        }
    }
    check(is_subsequence(plain, in));
    check(plain.size() + 3 * pairs <= in.size());
    return 0;
}
