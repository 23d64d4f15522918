/*
 * Checks the driver calls the door makes, using the registers recorded in sim.calls: function
 * number in AH, its argument in AL, port in DX. Several tests run the whole door without a
 * carrier, so the call ends early and the start-up calls are first in the list. The others call
 * the driver functions directly.
 */
#include <gtest/gtest.h>

#include "door_test_util.h"
#include "fossil/fossil.h"

namespace {

std::vector<uint8_t> functions_called() {
    std::vector<uint8_t> functions;
    for (const SimCall& c : sim.calls) functions.push_back(regs_ah(c.in));
    return functions;
}

TEST(FossilCalls, StartUpInitialisesSetsTheRateAndRaisesDtr) {
    sim_reset();
    sim.init_answers = true;
    sim.carrier = [](int64_t, int) { return false; };  // end the call right after start-up
    EXPECT_EQ(sim_run_door({"/B2400", "/P2"}), 255);
    ASSERT_GE(sim.calls.size(), 3u);
    const SimCall& init = sim.calls[0];
    EXPECT_EQ(regs_ah(init.in), kFossilInit);
    EXPECT_EQ(init.in.bx, 0);
    // The driver counts ports from 0, so /P2 becomes 1, here and in every later call.
    EXPECT_EQ(init.in.dx, 1);
    EXPECT_EQ(regs_ah(sim.calls[1].in), kFossilSetRate);
    EXPECT_EQ(regs_al(sim.calls[1].in), 0xA3);
    EXPECT_EQ(regs_ah(sim.calls[2].in), kFossilDtr);
    EXPECT_EQ(regs_al(sim.calls[2].in), 1);
    for (const SimCall& c : sim.calls) EXPECT_EQ(c.in.dx, 1);
}

TEST(FossilCalls, FailedStartUpPrintsTheErrorAndOnlyDeinitialises) {
    sim_reset();
    sim.init_answers = false;
    EXPECT_EQ(sim_run_door({"/B2400", "/P2"}), 255);
    // After a failed initialisation no rate is set and DTR is not touched.
    EXPECT_EQ(functions_called(), (std::vector<uint8_t>{kFossilInit, kFossilDeinit}));
    EXPECT_EQ(sim.calls[1].in.dx, 1);
    EXPECT_EQ(sim.local_output, "\fERROR: Fossil initialization.\a\n");
    EXPECT_EQ(sim.sent, "");
}

TEST(FossilCalls, RateCodes) {
    // The top three bits vary with the rate and the low five stay 3. Codes repeat: 57600 shares
    // 0x43 with 300, and 115200 shares 0x63 with 600. 0x1012C is 65536 + 300, so a rate cut to 16
    // bits would wrongly pass as 300.
    const std::pair<int32_t, int> cases[] = {
        {300, 0x43},  {600, 0x63},   {1200, 0x83},  {2400, 0xA3},  {4800, 0xC3},
        {9600, 0xE3}, {19200, 0x03}, {38400, 0x23}, {57600, 0x43}, {115200, 0x63},
        {14400, -1},  {0x1012C, -1}, {-300, -1},    {28800, -1},
    };
    for (const auto& [rate, code] : cases) EXPECT_EQ(fossil_rate_code(rate), code) << rate;
}

TEST(FossilCalls, ARateWithoutACodeKeepsThePortsRate) {
    sim_reset();
    sim.carrier = [](int64_t, int) { return false; };
    EXPECT_EQ(sim_run_door({"/B14400", "/P1"}), 255);
    EXPECT_TRUE(sim_calls_of(kFossilSetRate).empty());
    EXPECT_EQ(sim_calls_of(kFossilDtr)[0].in.ax & 0xFF, 1);
}

TEST(FossilCalls, RemoteRunWithoutAPortSkipsTheStartUp) {
    sim_reset();
    sim.carrier = [](int64_t, int) { return false; };
    EXPECT_EQ(sim_run_door({"/P0", "/B2400"}), 255);
    EXPECT_TRUE(sim_calls_of(kFossilInit).empty());
    EXPECT_EQ(sim.calls[0].in.dx, 0);
}

TEST(FossilCalls, GetReturnsAtOnceWhenNothingWaits) {
    start_call(true, false);
    EXPECT_EQ(fossil_get(), 0);
    // With nothing waiting, only the peek is made and the blocking read is never reached.
    EXPECT_EQ(functions_called(), (std::vector<uint8_t>{kFossilPeek}));
    sim_caller_at(0, "k");
    // Peeking leaves the byte queued, so the read after it gets the same k.
    EXPECT_EQ(fossil_peek(), 'k');
    EXPECT_EQ(fossil_get(), 'k');
    EXPECT_EQ(fossil_ready(), 0);
}

}  // namespace
