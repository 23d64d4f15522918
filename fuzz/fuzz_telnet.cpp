// Properties of the telnet codec over any byte stream: splitting the stream never changes
// what comes out, commands never leak into the data, replies stay whole and bounded, and
// encode() escapes every FFh so that decoding gives the bytes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fossil/telnet.h"

namespace {

using Bytes = std::vector<uint8_t>;

void check(bool ok) {
    if (!ok) std::abort();
}

struct Decoded {
    Bytes data;
    Bytes replies;
};

// Replies are left to accumulate so that a full reply buffer drops the same ones however
// the stream is split.
Decoded decode(const uint8_t* in, size_t n, size_t split) {
    TelnetCodec codec;
    Decoded d;
    d.data.resize(n);
    size_t got = codec.receive(in, split, d.data.data());
    check(got <= split);
    size_t more = codec.receive(in + split, n - split, d.data.data() + got);
    check(more <= n - split);
    d.data.resize(got + more);
    d.replies.assign(codec.reply_data(), codec.reply_data() + codec.reply_size());
    return d;
}

size_t count_ff(const uint8_t* p, size_t n) {
    size_t c = 0;
    for (size_t i = 0; i < n; ++i) c += p[i] == 0xFF;
    return c;
}

void check_replies(const Bytes& r) {
    check(r.size() <= TelnetCodec::kReplyCapacity && r.size() % 3 == 0);
    for (size_t i = 0; i < r.size(); i += 3) check(r[i] == 0xFF && r[i + 1] >= 0xFB);
}

// Without FFh in the stream there is nothing to strip but the NUL after CR.
void check_plain(const uint8_t* in, size_t n, const Bytes& data) {
    Bytes want;
    bool cr = false;
    for (size_t i = 0; i < n; ++i) {
        if (cr && in[i] == 0) {
            cr = false;
            continue;
        }
        cr = in[i] == '\r';
        want.push_back(in[i]);
    }
    check(data == want);
}

void check_encode(const uint8_t* in, size_t n) {
    Bytes wire(2 * n);
    wire.resize(TelnetCodec::encode(in, n, wire.data()));
    check(wire.size() == n + count_ff(in, n));
    size_t j = 0;
    for (size_t i = 0; i < n; ++i) {
        check(wire[j++] == in[i]);
        if (in[i] == 0xFF) check(wire[j++] == 0xFF);
    }
    bool has_cr = false;
    for (size_t i = 0; i < n; ++i) has_cr |= in[i] == '\r';
    if (has_cr) return;
    Decoded back = decode(wire.data(), wire.size(), wire.size() / 2);
    check(back.replies.empty() && back.data == Bytes(in, in + n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in, size_t n) {
    if (n < 2) return 0;
    size_t split = (size_t(in[0]) << 8 | in[1]);
    in += 2;
    n -= 2;
    split = n ? split % (n + 1) : 0;

    Decoded whole = decode(in, n, n);
    Decoded halves = decode(in, n, split);
    check(whole.data == halves.data && whole.replies == halves.replies);
    check(whole.data.size() <= n);
    // Each FFh of data costs two on the wire; anything more is a command leaking through.
    check(2 * count_ff(whole.data.data(), whole.data.size()) <= count_ff(in, n));
    check_replies(whole.replies);
    if (count_ff(in, n) == 0) check_plain(in, n, whole.data);
    check_encode(in, n);
    return 0;
}
