#include "fossil/telnet.h"

namespace {

constexpr uint8_t kIac = 0xFF;
constexpr uint8_t kDont = 0xFE;
constexpr uint8_t kDo = 0xFD;
constexpr uint8_t kWont = 0xFC;
constexpr uint8_t kWill = 0xFB;
constexpr uint8_t kSb = 0xFA;
constexpr uint8_t kSe = 0xF0;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kNul = 0x00;

constexpr uint8_t kBinary = 0;
constexpr uint8_t kEcho = 1;
constexpr uint8_t kSga = 3;

// Where the stream is.
enum : uint8_t { kData, kAfterIac, kOption, kSub, kSubIac };

// One side of one option. kRefused is kNo with the memory of having said no once.
enum : uint8_t { kNo, kYes, kWantYes, kRefused };

bool we_will(uint8_t option) {
    return option == kEcho || option == kSga || option == kBinary;
}

// The caller must not echo as well, or every key would come back twice.
bool caller_may(uint8_t option) {
    return option == kSga || option == kBinary;
}

}  // namespace

size_t TelnetCodec::receive(const uint8_t* in, size_t n, uint8_t* data) {
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) step(in[i], data, out);
    return out;
}

void TelnetCodec::step(uint8_t b, uint8_t* data, size_t& out) {
    switch (state_) {
        case kData:
            data_byte(b, data, out);
            break;
        case kAfterIac:
            command(b, data, out);
            break;
        case kOption:
            state_ = kData;
            negotiate(command_, b);
            break;
        case kSub:
            if (b == kIac) state_ = kSubIac;
            break;
        default:  // kSubIac
            if (b == kSe) {
                state_ = kData;
            } else if (b == kIac) {
                state_ = kSub;
            } else {
                // No command belongs inside a subnegotiation: the SE went missing, so the
                // subnegotiation ends here rather than eat the rest of the session.
                command(b, data, out);
            }
            break;
    }
}

void TelnetCodec::data_byte(uint8_t b, uint8_t* data, size_t& out) {
    if (b == kIac) {
        state_ = kAfterIac;
        return;
    }
    // Commands between CR and NUL leave cr_ alone: they are not part of the data.
    if (cr_ && b == kNul) {
        cr_ = false;
        return;
    }
    cr_ = b == kCr;
    data[out++] = b;
}

void TelnetCodec::command(uint8_t b, uint8_t* data, size_t& out) {
    state_ = kData;
    if (b == kIac) {
        cr_ = false;
        data[out++] = kIac;
    } else if (b >= kWill && b <= kDont) {
        command_ = b;
        state_ = kOption;
    } else if (b == kSb) {
        state_ = kSub;
    }
    // NOP, GA, AYT, a stray SE and the rest carry nothing the door needs.
}

void TelnetCodec::negotiate(uint8_t verb, uint8_t option) {
    switch (verb) {
        case kWill:
            asked_on(him_[option], caller_may(option), kDo, kDont, option);
            break;
        case kWont:
            asked_off(him_[option], kDont, option);
            break;
        case kDo:
            asked_on(us_[option], we_will(option), kWill, kWont, option);
            break;
        default:  // kDont
            asked_off(us_[option], kWont, option);
            break;
    }
}

void TelnetCodec::asked_on(uint8_t& state, bool agree, uint8_t yes, uint8_t no, uint8_t option) {
    if (state == kWantYes) {
        state = kYes;  // the answer to our own offer
    } else if (state == kNo) {
        if (agree && reply(yes, option)) state = kYes;
        if (!agree && reply(no, option)) state = kRefused;
    }
    // kYes and kRefused: this request was answered already.
}

void TelnetCodec::asked_off(uint8_t& state, uint8_t no, uint8_t option) {
    if (state == kWantYes) {
        state = kNo;  // our offer turned down; nothing to confirm
    } else if (state == kYes && reply(no, option)) {
        state = kNo;
    }
    // kNo and kRefused: the option is off already, and saying so again could loop.
}

bool TelnetCodec::reply(uint8_t verb, uint8_t option) {
    if (kReplyCapacity - reply_size_ < 3) return false;
    reply_[reply_size_++] = kIac;
    reply_[reply_size_++] = verb;
    reply_[reply_size_++] = option;
    return true;
}

size_t TelnetCodec::offer(uint8_t* out, size_t capacity) {
    struct Offer {
        uint8_t verb;
        uint8_t option;
    };
    static constexpr Offer kOffers[] = {
        {kWill, kEcho}, {kWill, kSga}, {kWill, kBinary}, {kDo, kBinary}};
    size_t size = 0;
    for (const Offer& o : kOffers) {
        uint8_t& state = o.verb == kWill ? us_[o.option] : him_[o.option];
        if (state == kYes || state == kWantYes || capacity - size < 3) continue;
        out[size++] = kIac;
        out[size++] = o.verb;
        out[size++] = o.option;
        state = kWantYes;
    }
    return size;
}

size_t TelnetCodec::encode(const uint8_t* in, size_t n, uint8_t* out) {
    size_t size = 0;
    for (size_t i = 0; i < n; ++i) {
        out[size++] = in[i];
        if (in[i] == kIac) out[size++] = kIac;
    }
    return size;
}
