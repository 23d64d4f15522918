/*
 * Reads the command line into whichever DoorState the caller passes, so main can work out the port
 * from a scratch record before door_main fills the real one. Each argument is copied, split into
 * marker, letter and value, and applied in order.
 */
#include "door/options.h"

#include <cstring>

#include "input/keys.h"

namespace {

constexpr int32_t kLowestRemoteRate = 300;

bool is_blank(char ch) {
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

void apply_option(DoorState& state, const char* copy) {
    if (copy[0] != '-' && copy[0] != '/') return;
    uint8_t letter = upper_case(static_cast<uint8_t>(copy[1]));
    // A lone "-" or "/" stops here, before copy + 2 would point past the terminator.
    if (letter == '\0') return;
    int32_t value = read_option_value(copy + 2);
    if (letter == 'B') {
        state.baud_rate = value;
        // The rate alone decides whether the call is remote: /B299 is local, /B300 remote.
        state.remote = value >= kLowestRemoteRate ? 1 : 0;
    } else if (letter == 'P') {
        state.com_port = static_cast<int16_t>(value);
    }
}

}  // namespace

int32_t read_option_value(const char* text) {
    while (is_blank(*text)) ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    uint32_t value = 0;  // wraps modulo 2^32, as the option reader always has
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10u + static_cast<uint32_t>(*text - '0');
    // Negating while unsigned keeps wrapping well defined: "-5" becomes 2^32 - 5, which converts
    // to -5.
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

void read_options(DoorState& state, int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        char copy[kArgumentCopySize];
        strncpy(copy, argv[i], sizeof copy - 1);
        // strncpy writes no terminator when it cuts a long argument, so it is set by hand.
        copy[sizeof copy - 1] = '\0';
        apply_option(state, copy);
    }
}
