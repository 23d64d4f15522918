/*
 * Checks detect_ansi, which sends a cursor position request and takes an Escape byte arriving in
 * time as proof of an ANSI terminal. Answers and keys are scheduled on a simulated clock, so the
 * tests can place them on either side of the last poll and then look at what is left queued for
 * the menu.
 */
#include "term/probe.h"

#include <gtest/gtest.h>

#include "door_test_util.h"
#include "fossil/fossil.h"
#include "input/keys.h"

namespace {

// 45 polls, each after a delay of 10 ms.
constexpr int64_t kWindowMs = 450;

TEST(Probe, RemoteAnswers) {
    struct ProbeCase {
        const char* label;
        int64_t at_ms;
        std::string answer;
        int expected;
        std::string left_for_keys;  // caller bytes still waiting afterwards
    };
    // An answer due at 450 ms still counts; one due at 460 stays queued for the key reader. A lone
    // Escape is enough, and an x is read and dropped.
    const ProbeCase cases[] = {
        {"answer in time", 100, "\x1b[24;1R", 1, ""},
        {"answer at the last poll", kWindowMs, "\x1b[24;1R", 1, ""},
        {"late answer", kWindowMs + 10, "\x1b[24;1R", 0, "\x1b[24;1R"},
        {"Escape key", 50, "\x1b", 1, ""},
        {"another key is lost", 50, "x", 0, ""},
        {"no answer", -1, "", 0, ""},
    };
    for (const ProbeCase& c : cases) {
        start_call(true, false);
        if (c.at_ms >= 0) sim_caller_at(c.at_ms, c.answer);
        EXPECT_EQ(detect_ansi(), c.expected) << c.label;
        EXPECT_EQ(sim.sent, "\x1b[6n") << c.label;
        EXPECT_EQ(sim.local_output, "") << c.label;  // the request is not echoed on a remote call
        std::string left;
        for (const SimEvent& e : sim.caller_bytes) left.push_back(static_cast<char>(e.byte));
        EXPECT_EQ(left, c.left_for_keys) << c.label;
    }
}

TEST(Probe, TakesFortyFivePollsOfTenMillisecondsWithoutAnAnswer) {
    start_call(true, false);
    EXPECT_EQ(detect_ansi(), 0);
    EXPECT_EQ(sim.delays, std::vector<int>(45, 10));
    EXPECT_TRUE(sim_calls_of(kFossilPurgeOutput).empty());
}

TEST(Probe, AnswerArrivingInPiecesLeavesTheRestForTheMenu) {
    start_call(true, false);
    sim_caller_at(20, "\x1b[2");
    sim_caller_at(200, "4;1R");
    // The Escape at 20 ms settles it, and the [2 waiting behind it is thrown away. The 4;1R due at
    // 200 ms is later read as if typed.
    EXPECT_EQ(detect_ansi(), 1);
    EXPECT_EQ(sim_calls_of(kFossilPurgeOutput).size(), 1u);
    EXPECT_EQ(get_key(), '4');
}

TEST(Probe, LocalKeysOnARemoteCall) {
    start_call(true, false);
    sim_key_at(0, "ab");
    sim_caller_at(30, "\x1b[1;1R");
    EXPECT_EQ(detect_ansi(), 1);
    EXPECT_TRUE(sim.local_keys.empty());  // discarded with the answer

    start_call(true, false);
    sim_key_at(0, "ab");
    EXPECT_EQ(detect_ansi(), 0);
    EXPECT_EQ(sim.local_keys.size(), 2u);  // no answer: the operator's keys stay
}

TEST(Probe, LocalModeAsksTheLocalConsole) {
    start_call(false, false);
    sim_key_at(15, "\x1b[5;1R");
    EXPECT_EQ(detect_ansi(), 1);
    EXPECT_EQ(sim.local_output, "\x1b[6n");
    EXPECT_TRUE(sim.local_keys.empty());
    EXPECT_TRUE(sim.calls.empty());

    start_call(false, false);
    EXPECT_EQ(detect_ansi(), 0);
    EXPECT_EQ(sim.local_output, "\x1b[6n");
}

TEST(Probe, CarrierLossEndsTheProbeAtTheNextPoll) {
    start_call(true, false);
    // Polls fall on multiples of 10 ms, so the one at 100 ms, after ten delays, is the first to
    // see the loss. The answer at 300 ms is not waited for.
    sim.carrier = [](int64_t now, int) { return now < 95; };
    sim_caller_at(300, "\x1b[24;1R");
    EXPECT_EQ(detect_ansi(), 0);
    EXPECT_EQ(door.caller_gone, 1);
    EXPECT_EQ(sim.delays.size(), 10u);
}

}  // namespace
