/*
 * Drives the key readers and the status line with keys planted at set times on a simulated clock.
 * get_key does the waiting, and get_choice and ask_yes_no add the filter, the echo and the answer
 * given when the call ends. The later tests look at what a wait does meanwhile: redrawing the
 * countdown and giving the processor away.
 */
#include "input/keys.h"

#include <gtest/gtest.h>

#include "door_test_util.h"
#include "input/status.h"
#include "mt/mt.h"

namespace {

TEST(Keys, LocalKeyboardFirst) {
    start_call(true, false);
    sim_key_at(5, "L");
    sim_caller_at(5, "R");
    // Both keys arrive at 5 ms; the local one wins and the caller's stays queued for the next
    // read.
    EXPECT_EQ(get_key(), 'L');
    EXPECT_EQ(get_key(), 'R');
}

TEST(Keys, EveryKeyRestartsTheIdleTime) {
    start_call(false, false);
    sim_key_at(120'000, "?");
    EXPECT_EQ(get_key(), '?');
    EXPECT_EQ(door.last_activity, sim.start_seconds + 120);
}

TEST(Keys, ExtendedKeyIsZeroThenItsScanCode) {
    start_call(true, false);
    // The scan code 51h is also the letter Q, so get_choice passes over the 0 and accepts the
    // second byte as a choice.
    sim_key_at(0, std::string("\0\x51", 2));  // Page Down
    EXPECT_EQ(get_choice("Q123456789"), 'Q');
    EXPECT_EQ(sim.sent, "Q");
}

TEST(Keys, ChoiceIgnoresOtherKeysAndEchoesInUpperCase) {
    start_call(true, false);
    // 0, A and CR are not in the list, so they are dropped without an echo.
    sim_caller_at(10, "0A\r5");
    EXPECT_EQ(get_choice("Q123456789"), '5');
    EXPECT_EQ(sim.sent, "5");
    start_call(true, false);
    sim_caller_at(10, "q");
    EXPECT_EQ(get_choice("Q123456789"), 'Q');
    EXPECT_EQ(sim.sent, "Q");
}

TEST(Keys, CallEndingDuringAChoiceAnswersTheFirstKeyWithoutEcho) {
    start_call(true, false);
    sim.carrier = [](int64_t now, int) { return now < 1000; };
    // An ended call is answered with the first character of the list, so the choice that suits a
    // lost caller has to stand first.
    EXPECT_EQ(get_choice("Q123456789"), 'Q');
    EXPECT_EQ(sim.sent, "");

    // A valid key in the very pass in which the carrier is found gone.
    start_call(true, false);
    // The 7 arrives at the same moment the carrier goes; the end of the call must win over it.
    sim_caller_at(2000, "7");
    sim.carrier = [](int64_t now, int) { return now < 2000; };
    EXPECT_EQ(get_choice("Q123456789"), 'Q');
    EXPECT_EQ(sim.sent, "");
}

TEST(Keys, AfterTheCallGetKeyReturnsAtOnce) {
    start_call(true, false);
    door.caller_gone = 1;
    // The waiting key is not returned either: with door.caller_gone set, get_key gives 0 before
    // any wait, driver call or status line.
    sim_key_at(0, "x");
    EXPECT_EQ(get_key(), 0);
    EXPECT_EQ(sim.idle_waits, 0);
    EXPECT_TRUE(sim.calls.empty());
    EXPECT_EQ(sim_status_row(), "");
}

TEST(Keys, YesNo) {
    // The x is skipped, CR counts as No, and the answer is echoed as a whole word.
    const std::pair<std::string, int> cases[] = {{"xy", 1}, {"n", 0}, {"\r", 0}, {"Y", 1}};
    for (const auto& [keys, answer] : cases) {
        start_call(true, false);
        sim_caller_at(0, keys);
        EXPECT_EQ(ask_yes_no(), answer);
        EXPECT_EQ(sim.sent, answer ? "Yes" : "No");
    }
    start_call(true, false);
    sim.carrier = [](int64_t, int) { return false; };
    EXPECT_EQ(ask_yes_no(), 0);
    EXPECT_EQ(sim.sent, "");
}

TEST(StatusLine, FieldsAndWidths) {
    struct StatusCase {
        int16_t time_left;
        int16_t port;
        int32_t rate;
        std::string begins;
        size_t length;
    };
    // Widths are minimums: -5 fills four places as -005, and 115200 makes the line one longer, 80.
    // The last case would need 79 + 2 + 5 + 6 = 92 characters, but the line is cut at 82.
    const StatusCase cases[] = {
        {300, 1, 2400, "TIME:0300  PORT:1  BAUD:02400  TARNHOLM   v1.0 (c)", 79},
        {0, 0, 0, "TIME:0000  PORT:0  BAUD:00000  TARNHOLM", 79},
        {7, 2, 115200, "TIME:0007  PORT:2  BAUD:115200  TARNHOLM", 80},
        {-5, 1, 2400, "TIME:-005  PORT:1", 79},
        {-32768, -32768, -2147483647, "TIME:-32768  PORT:-32768  BAUD:-2147483647", 82},
    };
    for (const StatusCase& c : cases) {
        start_call(false, false);
        door.time_left = c.time_left;
        door.com_port = c.port;
        door.baud_rate = c.rate;
        draw_status_line();
        std::string row = sim_status_row();
        EXPECT_EQ(row.rfind(c.begins, 0), 0u) << row;
        EXPECT_EQ(row.size(), c.length) << row;
        // A screen cell is two bytes, the character and then its attribute, hence the odd offsets.
        for (size_t i = 0; i < row.size(); ++i) EXPECT_EQ(sim.screen[2 * i + 1], 0x1E);
        EXPECT_EQ(sim.screen[2 * row.size() + 1], 0) << "cells past the line are left alone";
    }
}

TEST(StatusLine, CountsDownDuringAWait) {
    start_call(false, false);
    sim_key_at(42'500, "k");
    get_key();
    // The key at 42.5 s restarted the idle time, so the line is back at the full 300.
    EXPECT_EQ(sim_status_row().substr(0, 9), "TIME:0300");
    start_call(false, false);
    sim.hang_after_ms = 3'050;  // stop the wait with the clock at 3 s
    EXPECT_THROW(get_key(), SimHang);
    EXPECT_EQ(sim_status_row().substr(0, 9), "TIME:0297");
}

}  // namespace

namespace {

TEST(Waiting, EachPassGivesTheProcessorAwayInsteadOfSpinning) {
    start_call(false, false);
    sim_key_at(10'000, "k");
    EXPECT_EQ(get_key(), 'k');
    // Each idle wait may sleep up to its slice, so ten seconds take about a hundred passes,
    // not millions.
    EXPECT_GE(sim.idle_waits, 10'000 / kIdleWaitMilliseconds);
    EXPECT_LE(sim.idle_waits, 10'000 / kIdleWaitMilliseconds + 2);
}

TEST(Waiting, NoMultitaskerIsFoundAndAnUnknownMixIsReportedOnEveryPass) {
    sim_reset();
    sim_key_at(5'000, "1");
    EXPECT_EQ(sim_run_door({}), 1);
    EXPECT_EQ(door.mt_flags, 0);
    EXPECT_EQ(sim.local_output.find("Unrecognized"), std::string::npos);

    start_call(false, false);
    door.mt_flags = 5;
    // Passes start at 0, 100 and 200 ms before the key at 250 ms ends the wait, which makes three
    // messages.
    sim_key_at(250, "k");
    get_key();
    EXPECT_EQ(sim.local_output,
              "Unrecognized multitaskerUnrecognized multitaskerUnrecognized multitasker");
}

}  // namespace
