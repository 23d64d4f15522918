// The simulated FOSSIL driver: answers as a revision 5 driver would and records each call.
#include <algorithm>

#include "sim.h"

namespace {

// Queued bytes are at most 0xFF, so no peeked byte can equal this.
constexpr uint16_t kNothingWaiting = 0xFFFF;

// A call is recorded only after its answer, so carrier_lost_from_call = 3 leaves the first three
// calls untouched and drops the carrier from the fourth; a negative value disables this.
bool carrier_now() {
    if (sim.carrier_lost_from_call >= 0 &&
        static_cast<int>(sim.calls.size()) >= sim.carrier_lost_from_call) {
        return false;
    }
    return !sim.carrier || sim.carrier(sim.now_ms, sim.status_calls);
}

// Looks only at the front, so the queue must be in time order.
bool byte_due() {
    return !sim.caller_bytes.empty() && sim.caller_bytes.front().at_ms <= sim.now_ms;
}

void answer(FossilRegs& regs) {
    switch (regs_ah(regs)) {
        case kFossilInit:
            if (sim.init_answers) {
                regs.ax = kFossilSignature;
                regs.bx = 0x051B;  // revision 5, highest function 1Bh
            }
            break;
        case kFossilTransmit:
            if (carrier_now()) sim.sent.push_back(static_cast<char>(regs_al(regs)));
            regs.ax = 0x6000;
            break;
        case kFossilReceive:
            if (!byte_due()) {
                // A blocking receive with nothing queued would wait forever, so the run ends here;
                // otherwise the clock jumps to the next arrival.
                if (sim.caller_bytes.empty()) throw SimHang{};
                sim.now_ms = sim.caller_bytes.front().at_ms;
            }
            regs.ax = sim.caller_bytes.front().byte;
            sim.caller_bytes.pop_front();
            break;
        case kFossilStatus:
            // Counted before carrier_now(), so the first status call hands sim.carrier a 1.
            ++sim.status_calls;
            regs.ax = static_cast<uint16_t>(((byte_due() ? 0x61 : 0x60) << 8) |
                                            (carrier_now() ? kFossilCarrierBit : 0) | 0x08);
            break;
        case kFossilPeek:
            regs.ax = byte_due() ? sim.caller_bytes.front().byte : kNothingWaiting;
            break;
        case kFossilPurgeInput:
            // Removes only bytes that have already arrived; later ones stay queued.
            sim.caller_bytes.erase(
                sim.caller_bytes.begin(),
                std::find_if(sim.caller_bytes.begin(), sim.caller_bytes.end(),
                             [](const SimEvent& e) { return e.at_ms > sim.now_ms; }));
            break;
        default:
            break;
    }
}

}  // namespace

void fossil_int14(FossilRegs& regs) {
    if (sim.hang_after_calls >= 0 && static_cast<int64_t>(sim.calls.size()) >= sim.hang_after_calls)
        throw SimHang{};
    // The registers and time are copied first, because answer() overwrites the registers and may
    // move the clock.
    SimCall call{regs, {}, sim.now_ms};
    answer(regs);
    call.out = regs;
    sim.calls.push_back(call);
}
