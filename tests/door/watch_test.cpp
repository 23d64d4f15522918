/*
 * Checks watch_caller, which ends a call on idle time or carrier loss, and hang_up, which gives up
 * the line. The tests set the simulated clock or carrier, then read the door's state and the
 * recorded driver calls. A time-out hangs up by itself and clears remote, whereas a carrier loss
 * leaves remote set until hang_up is called.
 */
#include "input/watch.h"

#include <gtest/gtest.h>

#include "door_test_util.h"
#include "fossil/fossil.h"
#include "input/keys.h"
#include "term/text.h"

namespace {

const std::string kTimesUp =
    "\r\n" + esc("[0m") + esc("[1m") + esc("[31m") + "TIME'S UP!\a" + esc("[0m");
const std::string kHangupString = "\r+++ATH\r";

TEST(Watch, IdleLimitCountsWholeSecondsSinceTheLastKey) {
    struct IdleCase {
        int64_t elapsed_ms;
        int16_t time_left;
        int gone;
    };
    // time_left is 300 minus the whole seconds gone by: 299,999 ms counts as 299 and leaves 1. At
    // 0 or below the call ends.
    const IdleCase cases[] = {{0, 300, 0}, {299'999, 1, 0}, {300'000, 0, 1}, {400'000, -100, 1}};
    for (const IdleCase& c : cases) {
        start_call(false, false);
        sim.now_ms = c.elapsed_ms;
        EXPECT_EQ(watch_caller() != 0, c.gone != 0) << c.elapsed_ms;
        EXPECT_EQ(door.time_left, c.time_left) << c.elapsed_ms;
    }
}

TEST(Watch, TimeOutOnARemoteCallSendsTheTextThenHangsUp) {
    start_call(true, true);
    sim.now_ms = 300'000;
    EXPECT_NE(watch_caller(), 0);
    EXPECT_EQ(sim.sent, kTimesUp + kHangupString);
    EXPECT_EQ(door.remote, 0);
    std::vector<SimCall> dtr = sim_calls_of(kFossilDtr);
    ASSERT_EQ(dtr.size(), 1u);
    EXPECT_EQ(regs_al(dtr[0].in), 0);
    EXPECT_EQ(sim.delays, (std::vector<int>{300, 60}));
    // The call is over by now, so this text must be missing from the local echo compared below.
    send_text("Goodbye!");
    std::string echoed = kTimesUp + kHangupString;
    echoed.erase(echoed.find('\a'), 1);  // the bell rings the caller only
    EXPECT_EQ(sim.local_output, echoed);
}

TEST(Watch, AKeyAt299SecondsStartsAFreshLimit) {
    start_call(false, false);
    sim_key_at(299'000, "x");
    EXPECT_EQ(get_key(), 'x');
    // The limit now runs from 299 s: 598 - 299 leaves 1 second, and 599 - 299 uses up all 300.
    sim.now_ms = 598'000;
    EXPECT_EQ(watch_caller(), 0);
    EXPECT_EQ(door.time_left, 1);
    sim.now_ms = 599'000;
    EXPECT_NE(watch_caller(), 0);
}

TEST(Watch, TheLastOfFiveHundredRepollsDecides) {
    struct CarrierCase {
        const char* label;
        // Gets the clock and the number of the status call, so a case can make call 501 differ
        // from those before it.
        std::function<bool(int64_t, int)> carrier;
        int gone;
    };
    // Status call 1 is the first look; 2 to 501 are the re-polls.
    const CarrierCase cases[] = {
        {"present", [](int64_t, int) { return true; }, 0},
        {"back by the 500th", [](int64_t, int n) { return n == 1 ? false : n == 501; }, 0},
        {"gone at the 500th", [](int64_t, int n) { return n > 1 && n < 501; }, 1},
        {"gone", [](int64_t, int) { return false; }, 1},
    };
    for (const CarrierCase& c : cases) {
        start_call(true, false);
        sim.carrier = c.carrier;
        EXPECT_EQ(watch_caller(), c.gone) << c.label;
        // One call is enough when the first look finds the carrier. Otherwise 501 are made even if
        // the carrier returns, which status_calls > 1 covers.
        EXPECT_EQ(sim_calls_of(kFossilStatus).size(), c.gone || sim.status_calls > 1 ? 501u : 1u)
            << c.label;
        EXPECT_EQ(door.remote, 1) << "a carrier loss alone does not hang up: " << c.label;
    }
}

TEST(Watch, HangUpAfterCarrierLossStillDropsDtrAndSendsTheString) {
    start_call(true, false);
    sim.carrier = [](int64_t, int) { return false; };
    EXPECT_NE(watch_caller(), 0);
    hang_up();
    EXPECT_EQ(sim_calls_of(kFossilDtr).size(), 1u);
    std::string transmitted;
    // Rebuilt from AL of the transmit calls, so it shows what the door handed to the driver with
    // the carrier gone.
    for (const SimCall& c : sim_calls_of(kFossilTransmit))
        transmitted.push_back(static_cast<char>(regs_al(c.in)));
    EXPECT_EQ(transmitted, kHangupString);
    EXPECT_EQ(sim.local_output, kHangupString);
    EXPECT_EQ(door.remote, 0);
}

TEST(Watch, LocalHangUpOnlyMarksTheCallOver) {
    start_call(false, false);
    hang_up();
    EXPECT_EQ(door.caller_gone, 1);
    EXPECT_TRUE(sim.calls.empty());
    EXPECT_TRUE(sim.delays.empty());
}

}  // namespace
