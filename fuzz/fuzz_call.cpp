// Properties of a whole remote call over any stream from the caller, in timed chunks, with
// the carrier dropped at a chosen status call or never: the call always ends (no hang on
// the virtual clock), with a selection the caller typed or with 255, and once the
// carrier is gone the caller is sent nothing but the colour reset that closes a display
// file and the modem's hang-up command.
//
// Input: a timing byte (low nibble the gap between chunks, high nibble the chunk size),
// two bytes for the status call from which the carrier is gone (0: never), then the
// caller's bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fossil/fossil.h"
#include "fuzz_sim.h"

namespace {

constexpr size_t kHeaderSize = 3;
constexpr size_t kMaxCallerBytes = 256;
constexpr int64_t kFirstChunkMs = 50;  // inside the probe's wait, so an answer counts
constexpr int64_t kGapUnitMs = 125;
constexpr int kDropCallRange = 4096;
const std::string kReset = "\x1b[0m";
const std::string kHangUp = "\r+++ATH\r";

void script_caller(uint8_t timing, const std::string& bytes) {
    int64_t gap = (timing & 0x0F) * kGapUnitMs;
    size_t chunk = 1 + (timing >> 4);
    int64_t at = kFirstChunkMs;
    for (size_t i = 0; i < bytes.size(); i += chunk, at += gap)
        sim_caller_at(at, bytes.substr(i, chunk));
}

// Bytes handed to the driver for sending after the first status call that found no carrier.
std::string transmitted_after_drop() {
    std::string after;
    bool dropped = false;
    for (const SimCall& call : sim.calls) {
        if (regs_ah(call.in) == kFossilStatus && (regs_al(call.out) & kFossilCarrierBit) == 0)
            dropped = true;
        if (dropped && regs_ah(call.in) == kFossilTransmit)
            after.push_back(static_cast<char>(regs_al(call.in)));
    }
    return after;
}

bool only_reset_and_hang_up(std::string after) {
    if (after.compare(0, kReset.size(), kReset) == 0) after.erase(0, kReset.size());
    return after.empty() || after == kHangUp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in, size_t n) {
    if (n < kHeaderSize) return 0;
    int drop_at = (in[1] << 8 | in[2]) % kDropCallRange;
    std::string bytes(reinterpret_cast<const char*>(in + kHeaderSize), n - kHeaderSize);
    bytes.resize(std::min(bytes.size(), kMaxCallerBytes));

    SimScope scope;
    sim_write_file("WELCOME.MSG", "Welcome\nto the lake\n");
    sim_write_file("WELCOME.ANS",
                   "\x1b[1;33mWelcome\x03"
                   "5\nto the\x03"
                   "1 lake\n");
    script_caller(in[0], bytes);
    if (drop_at != 0)
        sim.carrier = [drop_at](int64_t, int status_call) { return status_call < drop_at; };
    int code = 0;
    try {
        code = sim_run_door({"/B2400", "/P1"});
    } catch (const SimHang&) {
        __builtin_trap();
    }
    check(code == 255 || (code >= 1 && code <= 9));
    if (code != 255) check(bytes.find(static_cast<char>('0' + code)) != std::string::npos);
    check(only_reset_and_hang_up(transmitted_after_drop()));
    return 0;
}
