// Pass-through stand-in for the telnet codec, linked only while fossil/telnet.cpp is not
// in the tree: no negotiation is stripped or answered; the start-up offer and the FFh
// doubling give the bytes a telnet caller expects.
#include <cstring>

#include "fossil/telnet.h"

size_t TelnetCodec::receive(const uint8_t* in, size_t n, uint8_t* data) {
    memcpy(data, in, n);
    return n;
}

size_t TelnetCodec::offer(uint8_t* out, size_t capacity) {
    static const uint8_t kOffer[] = {255, 251, 1, 255, 251, 3, 255, 251, 0, 255, 253, 0};
    size_t n = capacity < sizeof kOffer ? 0 : sizeof kOffer;
    memcpy(out, kOffer, n);
    return n;
}

size_t TelnetCodec::encode(const uint8_t* in, size_t n, uint8_t* out) {
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        out[k++] = in[i];
        if (in[i] == 0xFF) out[k++] = 0xFF;
    }
    return k;
}
