// Whole calls, byte for byte.
#include <gtest/gtest.h>

#include "door_test_util.h"
#include "expected_stream.h"
#include "fossil/fossil.h"

namespace {

using namespace expected;

// The report at 120 ms falls inside the probe's 450 ms window, so the call runs in ANSI mode and
// WELCOME.ANS is shown although WELCOME.MSG exists too. At the menu the x is ignored, and the 3
// becomes the door's result.
TEST(Call, AnsiCallerChoosesASelection) {
    sim_reset();
    sim_write_file("WELCOME.ANS",
                   "\x1b[1;33mHello\x03"
                   "5 lake\n");
    sim_write_file("WELCOME.MSG", "plain\n");
    sim_caller_at(120, "\x1b[24;1R");
    sim_caller_at(5'000, "x3");
    EXPECT_EQ(sim_run_door({"/B2400", "/P1"}), 3);
    std::string welcome = "\x1b[1;33mHello" + kC5 + " lake\r\n";
    EXPECT_EQ(sim.sent, ansi_call_to_the_prompt(welcome) + ansi_selection('3'));
    // The local echo is everything but the probe, which went to the caller only.
    EXPECT_EQ(sim.local_output, "\f" + sim.sent.substr(4));
    // The selection leaves the caller on line: no DTR drop, the port de-initialised.
    std::vector<SimCall> dtr = sim_calls_of(kFossilDtr);
    ASSERT_EQ(dtr.size(), 1u);
    EXPECT_EQ(regs_al(dtr[0].in), 1);
    EXPECT_EQ(regs_ah(sim.calls.back().in), kFossilDeinit);
    EXPECT_EQ(sim.delays.back(), 1000);
}

TEST(Call, PlainCallerQuits) {
    sim_reset();
    sim_write_file("WELCOME.MSG", "plain\n");
    sim_caller_at(3'000, "q");
    EXPECT_EQ(sim_run_door({"/B9600", "/P1"}), 255);
    EXPECT_EQ(sim.sent, plain_call_to_the_prompt("plain\r\n") + plain_goodbye());
    // The search starts behind the probe's own four bytes, ESC [6n; nothing after them may hold an
    // ESC.
    EXPECT_EQ(sim.sent.find('\x1b', 4), std::string::npos);
    std::vector<SimCall> dtr = sim_calls_of(kFossilDtr);
    // One call raises DTR at start-up, the other drops it in hang_up.
    ASSERT_EQ(dtr.size(), 2u);
    EXPECT_EQ(regs_al(dtr[1].in), 0);
    EXPECT_NE(regs_ah(sim.calls.back().in), kFossilDeinit);  // hang_up cleared remote
}

TEST(Call, IdleAtTheMenuTimesOut) {
    sim_reset();
    sim_write_file("WELCOME.MSG", "plain\n");
    EXPECT_EQ(sim_run_door({"/B2400", "/P1"}), 255);
    std::string expected = plain_call_to_the_prompt("plain\r\n") + "\r\nTIME'S UP!\a\r+++ATH\r";
    EXPECT_EQ(sim.sent, expected);
    // Nobody presses a key, so the 300-second limit ends the call; the two seconds above it leave
    // room for start-up and for a clock read in whole seconds.
    EXPECT_GE(sim.now_ms, 300'000);
    EXPECT_LT(sim.now_ms, 302'000);
}

TEST(Call, CarrierLossAtTheMenu) {
    sim_reset();
    sim.carrier = [](int64_t now, int) { return now < 10'000; };
    EXPECT_EQ(sim_run_door({"/B2400", "/P1"}), 255);
    EXPECT_EQ(sim.sent.find("Goodbye"), std::string::npos);
    // The carrier goes at 10 s, so the repeated polls that confirm the loss must take less than a
    // second of simulated time.
    EXPECT_LT(sim.now_ms, 11'000);
    EXPECT_EQ(sim_calls_of(kFossilDtr).back().in.ax & 0xFF, 0);
}

TEST(Call, CarrierLossDuringTheWelcomeScreenSkipsTheMenu) {
    sim_reset();
    std::string lines;
    for (int i = 0; i < 50; ++i) lines += "line\n";
    sim_write_file("WELCOME.MSG", lines);
    // The loss is tied to the number of looks at the line, not to the clock. The unanswered probe
    // uses up 45 of them, one per poll, so the limit of 60 is reached while the 50 lines are being
    // shown: some go out, and the menu is never drawn.
    sim.carrier = [](int64_t, int status_call) { return status_call < 60; };
    EXPECT_EQ(sim_run_door({"/B2400", "/P1"}), 255);
    EXPECT_EQ(sim.sent.find("SELECT"), std::string::npos);
    EXPECT_NE(sim.sent.find("line"), std::string::npos);
}

TEST(Call, LocalModeRunsOnTheConsoleAlone) {
    sim_reset();
    sim_write_file("WELCOME.MSG", "plain\n");
    sim_key_at(2'000, "9");
    EXPECT_EQ(sim_run_door({}), 9);
    EXPECT_TRUE(sim.calls.empty());
    // In local mode the probe is printed on the console as well, so here the echo holds the whole
    // stream, ESC [6n included.
    EXPECT_EQ(sim.local_output, "\f" + plain_call_to_the_prompt("plain\r\n") + "9" +
                                    "\r\nLoading selection 9...\r\n");
}

TEST(Call, LocalIdleTimesOut) {
    sim_reset();
    EXPECT_EQ(sim_run_door({"/B100"}), 255);
    // The time-out text still appears, but with no modem on the line the hang-up command must not.
    EXPECT_NE(sim.local_output.find("TIME'S UP!"), std::string::npos);
    EXPECT_EQ(sim.local_output.find("+++ATH"), std::string::npos);
}

}  // namespace

TEST(Call, TitleAndRulesAreEquallyWide) {
    // 15 spaces, 49 characters of text and 14 spaces make 78.
    EXPECT_EQ(expected::title().size(), 78u);
    EXPECT_EQ(expected::rule().size(), 78u);
}

namespace {

using namespace expected;

// At 300 bps a cursor report takes a quarter of a second on the line: it may miss the
// probe's window or be cut by its discard. Either way its digits must not answer the menu.
TEST(Call, ACursorReportArrivingLateNeverChoosesASelection) {
    struct LateCase {
        const char* label;
        std::vector<std::pair<int64_t, std::string>> answer;
        bool ansi;
    };
    // The first report comes at 600 ms, past the window, and leaves plain mode. In the second, the
    // ESC at 200 ms settles ANSI mode and the [2 behind it is discarded, but 4;1R arrives once the
    // probe is over. In the third, a lone ESC at 300 ms is enough and all the rest is late.
    const LateCase cases[] = {
        {"after the window", {{600, "\x1b[24;1R"}}, false},
        {"cut by the discard", {{200, "\x1b[2"}, {500, "4;1R"}}, true},
        {"trickling in",
         {{300, "\x1b"}, {330, "["}, {360, "2"}, {390, "4;"}, {420, "1"}, {450, "R"}},
         true},
    };
    for (const LateCase& c : cases) {
        sim_reset();
        sim_write_file("WELCOME.MSG", "plain\n");
        for (const auto& [at, bytes] : c.answer) sim_caller_at(at, bytes);
        // This is the only key that may count: the 2, 4 and 1 of a report are valid choices too
        // and would give another result.
        sim_caller_at(20'000, "6");
        EXPECT_EQ(sim_run_door({"/B300", "/P1"}), 6) << c.label;
        EXPECT_EQ(door.ansi_mode, c.ansi ? 1 : 0) << c.label;
        // The single input purge is the one in drop_late_answer; flush_input purges output only.
        EXPECT_EQ(sim_calls_of(kFossilPurgeInput).size(), 1u) << c.label;
    }
}

TEST(Call, TheOperatorsKeysDuringTheBannerAreDroppedInLocalMode) {
    sim_reset();
    sim_key_at(600, "\x1b[2;1R");  // a local terminal answering late over a slow link
    sim_key_at(5'000, "2");
    EXPECT_EQ(sim_run_door({}), 2);
    EXPECT_EQ(door.ansi_mode, 0);
}

}  // namespace
