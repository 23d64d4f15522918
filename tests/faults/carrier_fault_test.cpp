// Carrier faults through whole calls: a drop at every driver call, and glitches that the
// 500 re-polls of the line watch must ride out.
#include <gtest/gtest.h>

#include "fault_util.h"

namespace faults {
namespace {

constexpr int kRepolls = 500;

const std::string kWelcome =
    "\x1b[1;37mThe lake\r\n"
    "\x03"
    "3is still\n"
    "deep.\n";

Scenario ansi_caller_pressing(const std::string& key) {
    return [key] {
        sim_write_file("WELCOME.ANS", kWelcome);
        sim_caller_at(120, "\x1b[24;1R");
        sim_caller_at(2'000, key);
    };
}

// Calls of the clean run that mark the phases of a call: the end of the probe, which
// settles the ANSI mode; the reset that closes the welcome screen; the echo of the menu
// key, whose line watch is the last one that can still turn the answer into Q.
struct Landmarks {
    size_t probe_end;
    size_t welcome_reset;
    size_t echo;
};

size_t transmit_call_at(const Outcome& clean, const std::string& text, size_t skip) {
    size_t offset = clean.sent.find(text);
    return offset == std::string::npos ? kNone : transmit_call_of(clean.calls, offset + skip);
}

Landmarks landmarks_of(const Outcome& clean) {
    return {first_call_of(clean.calls, kFossilPurgeOutput, 0),
            transmit_call_at(clean, kReset + kReset + "\x1b[1m\x1b[36m\r\n\r", 0),
            transmit_call_at(clean, "SELECT: ", 8)};
}

// A drop noticed (kNone: never) before the echo makes the menu answer Q; once the echo is on its
// way the key stands, and the door ends with it even if the line watch of the text after it finds
// the carrier gone.
int code_after_drop(const Outcome& clean, const Landmarks& marks, size_t noticed) {
    return noticed < marks.echo ? 255 : clean.code;
}

// Once the door has seen the carrier gone it sends only the hang-up string, after the
// reset that ends a display file in ANSI mode when the drop was noticed during one; a
// selection still taken sends nothing more at all.
std::string sent_after_notice(size_t noticed, const Landmarks& marks, int code) {
    bool during_welcome = noticed > marks.probe_end && noticed < marks.welcome_reset;
    return (during_welcome ? kReset : "") + (code == 255 ? kHangupString : "");
}

int dtr_drops(const std::vector<SimCall>& calls) {
    int drops = 0;
    for (const SimCall& call : calls) {
        if (regs_ah(call.in) == kFossilDtr && regs_al(call.in) == 0) ++drops;
    }
    return drops;
}

// A selection de-initialises the driver and leaves the line up; every other ending drops
// DTR once, sends the hang-up string, and leaves the driver alone after it.
void expect_ending(const Outcome& got) {
    const std::vector<SimCall>& calls = got.calls;
    ASSERT_GE(calls.size(), 9u);
    if (got.code != 255) {
        EXPECT_EQ(regs_ah(calls.back().in), kFossilDeinit);
        EXPECT_EQ(dtr_drops(calls), 0);
        return;
    }
    EXPECT_EQ(dtr_drops(calls), 1);
    const SimCall& drop = calls[calls.size() - 9];
    EXPECT_TRUE(regs_ah(drop.in) == kFossilDtr && regs_al(drop.in) == 0);
    EXPECT_EQ(transmitted(calls, calls.size() - 8, calls.size()), kHangupString);
}

// The door notices the drop at the first status call at or after it: the first look and
// its re-polls, after which it never looks at the line again.
void expect_noticed(const Outcome& got, size_t k, size_t noticed, const Landmarks& marks) {
    EXPECT_EQ(first_call_of(got.calls, kFossilStatus, k), noticed);
    size_t last_look = noticed + kRepolls;
    for (size_t i = noticed; i <= last_look && i < got.calls.size(); ++i)
        ASSERT_EQ(regs_ah(got.calls[i].in), kFossilStatus) << "call " << i;
    EXPECT_EQ(first_call_of(got.calls, kFossilStatus, last_look + 1), kNone);
    EXPECT_EQ(transmitted(got.calls, last_look + 1, got.calls.size()),
              sent_after_notice(noticed, marks, got.code));
}

void expect_drop(const Outcome& clean, const Landmarks& marks, size_t k, const Outcome& got) {
    ASSERT_FALSE(got.hung);
    // The carrier is looked at only by the line watch: a drop after its last status call
    // goes unnoticed.
    size_t noticed = first_call_of(clean.calls, kFossilStatus, k);
    EXPECT_EQ(got.code, code_after_drop(clean, marks, noticed));
    // The caller saw the clean call up to the drop, and nothing once it was gone.
    EXPECT_EQ(got.sent, transmitted(clean.calls, 0, k));
    EXPECT_EQ(got.local.find("TIME'S UP"), std::string::npos);
    expect_ending(got);
    if (noticed == kNone) {
        EXPECT_EQ(got.calls.size(), clean.calls.size());
    } else {
        expect_noticed(got, k, noticed, marks);
    }
}

TEST(CarrierDrop, AtEveryDriverCallOfAWholeCall) {
    struct DropCase {
        const char* label;
        const char* key;
        int code;
    };
    const DropCase cases[] = {{"selection 3", "3", 3}, {"quit", "q", 255}};
    for (const DropCase& c : cases) {
        Scenario call = ansi_caller_pressing(c.key);
        Outcome clean = run(call);
        ASSERT_EQ(clean.code, c.code) << c.label;
        Landmarks marks = landmarks_of(clean);
        ASSERT_NE(marks.probe_end, kNone);
        ASSERT_NE(marks.welcome_reset, kNone);
        ASSERT_NE(marks.echo, kNone);
        for (size_t k = 0; k <= clean.calls.size() && !HasFailure(); ++k) {
            SCOPED_TRACE(std::string(c.label) + ", carrier lost from call " + std::to_string(k));
            expect_drop(clean, marks, k,
                        run(call, [k] { sim.carrier_lost_from_call = static_cast<int>(k); }));
        }
    }
}

// `missing` status polls without carrier, then enough with it that the last re-poll always
// sees it; `entered_at` is where in a glitch the first poll of the call falls.
std::function<bool(int64_t, int)> glitches(int missing, int period, int entered_at) {
    return [=](int64_t, int status_call) {
        return status_call == 0 || (status_call - 1 + entered_at) % period >= missing;
    };
}

TEST(CarrierGlitch, BackByTheLastRepollTheCallGoesOn) {
    struct GlitchCase {
        const char* label;
        int missing;
        int period;
        int entered_at;
    };
    // A period of 501 puts a glitch at the first look of every line watch of the call;
    // entered midway, a glitch needs 500 good polls after it.
    const GlitchCase cases[] = {
        {"one poll, every look", 1, 501, 0},
        {"two polls, every look", 2, 501, 0},
        {"250 polls, every look", 250, 501, 0},
        {"499 polls, every look", 499, 501, 0},
        {"first look and 499 re-polls, every look", 500, 501, 0},
        {"250 polls, entered midway", 250, 750, 125},
        {"500 polls, entered at the last", 500, 1000, 499},
    };
    Scenario call = ansi_caller_pressing("3");
    Outcome clean = run(call);
    for (const GlitchCase& c : cases) {
        Outcome got =
            run(call, [&c] { sim.carrier = glitches(c.missing, c.period, c.entered_at); });
        SCOPED_TRACE(c.label);
        ASSERT_FALSE(got.hung);
        EXPECT_EQ(got.code, 3);
        EXPECT_EQ(got.sent, clean.sent);
        EXPECT_EQ(got.end_ms, clean.end_ms);
        expect_ending(got);
        int extra = got.status_calls - clean.status_calls;
        EXPECT_EQ(extra % kRepolls, 0);
        EXPECT_GE(extra / kRepolls, 2) << "glitches ridden out";
    }
}

TEST(CarrierGlitch, MissingAtTheLastRepollEndsTheCall) {
    Outcome got = run(ansi_caller_pressing("3"), [] { sim.carrier = glitches(501, 1001, 0); });
    ASSERT_FALSE(got.hung);
    EXPECT_EQ(got.code, 255);
    EXPECT_EQ(got.sent, "\x1b[6n");  // the very first look ends the call, within the probe
    EXPECT_EQ(got.status_calls, 1 + kRepolls);
    expect_ending(got);
}

}  // namespace
}  // namespace faults
