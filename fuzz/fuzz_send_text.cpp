// Properties of the text walk of send_raw and send_text over any text, in both terminal
// modes, on a remote call: colour codes make no escape sequence in plain mode, guarded
// text puts a CR before every LF, nothing after an end mark goes out, the bell never
// reaches the local echo, which otherwise mirrors the caller's stream, and the output
// stays within a fixed multiple of the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_sim.h"
#include "term/output.h"
#include "term/text.h"

namespace {

// The longest expansion: a two-byte colour code 4 becomes four sequences of 18 bytes.
constexpr size_t kMaxBytesPerTextByte = 10;

struct Sent {
    std::string caller;
    std::string echo;
};

Sent send(const std::string& text, bool ansi, bool guarded) {
    SimScope scope;
    start_sim_call(true, ansi);
    try {
        guarded ? send_text("%s", text.c_str()) : send_raw("%s", text.c_str());
    } catch (const SimHang&) {
        __builtin_trap();
    }
    return {sim.sent, sim.local_output};
}

// What the walk sees: the text up to its first NUL, cut to what the buffer holds.
std::string formatted(const uint8_t* in, size_t n) {
    std::string text(reinterpret_cast<const char*>(in), n);
    text = text.substr(0, text.find('\0'));
    return text.substr(0, kTextBufferSize - 1);
}

// The text before the first end mark that the walk obeys: a 04h taken as a colour code
// byte does not end the text.
std::string before_end_mark(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (static_cast<uint8_t>(text[i]) == kColorIntroducer) {
            ++i;
        } else if (static_cast<uint8_t>(text[i]) == kEndMark) {
            return text.substr(0, i);
        }
    }
    return text;
}

void check_walk(const std::string& text, bool ansi, bool guarded) {
    Sent out = send(text, ansi, guarded);
    std::string shown = before_end_mark(text);
    if (shown.size() < text.size()) {
        Sent cut = send(shown, ansi, guarded);
        check(out.caller == cut.caller && out.echo == cut.echo);
    }
    if (!ansi) check(count_of(out.caller, '\x1b') <= count_of(shown, '\x1b'));
    if (guarded) check(bare_line_feeds(out.caller) <= swallowed_carriage_returns(shown));
    check(count_of(out.echo, '\a') == 0);
    check(out.echo == expected_echo(out.caller, guarded && !ansi));
    check(out.caller.size() <= kMaxBytesPerTextByte * text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in, size_t n) {
    std::string text = formatted(in, n);
    for (bool ansi : {false, true}) {
        for (bool guarded : {false, true}) check_walk(text, ansi, guarded);
    }
    return 0;
}
