// Properties of a display file's bytes through show_file, as WELCOME.MSG in plain mode
// and WELCOME.ANS in ANSI mode, on a remote call: the display ends, every LF reaches the
// caller behind a CR, plain mode adds no escape sequence of its own, the echo mirrors the
// caller's stream without the bell, and the output stays within a fixed multiple of the
// file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "display/show_file.h"
#include "fuzz_sim.h"

namespace {

constexpr size_t kMaxBytesPerFileByte = 10;
const std::string kLeadingLineEnd = "\r\n";
const std::string kReset = "\x1b[0m";

void check_display(const std::string& file, bool ansi) {
    SimScope scope;
    start_sim_call(true, ansi);
    sim_write_file(ansi ? "WELCOME.ANS" : "WELCOME.MSG", file);
    try {
        show_file("WELCOME");
    } catch (const SimHang&) {
        __builtin_trap();
    }
    const std::string& sent = sim.sent;
    check(sent.compare(0, kLeadingLineEnd.size(), kLeadingLineEnd) == 0);
    if (ansi) {
        check(sent.size() >= kReset.size() &&
              sent.compare(sent.size() - kReset.size(), kReset.size(), kReset) == 0);
    } else {
        check(count_of(sent, '\x1b') <= count_of(file, '\x1b'));
    }
    check(bare_line_feeds(sent) <= swallowed_carriage_returns(file));
    check(sim.local_output == expected_echo(sent, !ansi));
    check(sent.size() <=
          kLeadingLineEnd.size() + kReset.size() + kMaxBytesPerFileByte * file.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in, size_t n) {
    std::string file(reinterpret_cast<const char*>(in), n);
    for (bool ansi : {false, true}) check_display(file, ansi);
    return 0;
}
