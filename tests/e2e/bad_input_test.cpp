// Telnet callers who send what no good client sends, at the menu: a flood of option
// requests, and subnegotiations with digits inside (or with no end at all). The door
// answers each option once at most, takes nothing from inside a subnegotiation as a key,
// and still answers the caller's key.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <random>

#include "door_process.h"
#include "expected_stream.h"
#include "telnet_peer.h"

namespace {

using namespace expected;
using namespace telnet;

const std::string kWelcome =
    "Mind the \x03"
    "6flood\n";
const std::string kWelcomeSeen = "Mind the " + color(esc("[1m") + esc("[31m")) + "flood\r\n";

struct Call {
    TcpLine line;
    TelnetPeer peer{line.caller};
    std::unique_ptr<DoorProcess> door;
};

// A negotiated ANSI call up to the menu's prompt.
void call_to_the_prompt(Call& call) {
    std::string dir = make_door_directory();
    write_file(dir + "/WELCOME.ANS", kWelcome);
    DoorLaunch launch;
    launch.arguments = {"/B38400", "/P1"};
    launch.environment = {{"TARNHOLM_PORT1", "fd:3"}};
    launch.descriptors = {{3, call.line.board}};
    launch.directory = dir;
    call.door = std::make_unique<DoorProcess>(launch);
    ASSERT_TRUE(call.peer.read_until("\x1b[6n")) << testing::PrintToString(call.peer.raw());
    call.peer.send(answers_to_the_offer() + "\x1b[24;1R");
    ASSERT_TRUE(call.peer.read_until("SELECT: ")) << testing::PrintToString(call.peer.data());
}

// Requests for random options, the same seed every run.
std::string negotiation_flood(int requests) {
    std::mt19937 random(1954);
    std::uniform_int_distribution<int> option(0, 255);
    std::string flood;
    for (int i = 0; i < requests; ++i) {
        flood += command(random() % 2 ? kDo : kWill, static_cast<uint8_t>(option(random)));
    }
    return flood;
}

TEST(BadInput, ANegotiationFloodAtTheMenuIsAnsweredOnceAndTheKeyStillCounts) {
    Call call;
    call_to_the_prompt(call);
    if (HasFatalFailure()) return;
    call.peer.send(negotiation_flood(100000) + "6");
    EXPECT_EQ(call.door->wait_exit(10000), 6) << call.door->errors();
    std::string expected = ansi_call_to_the_prompt(kWelcomeSeen) + ansi_selection('6');
    call.peer.read_until(expected, 3000);
    call.peer.read_until("nothing more comes", 100);
    EXPECT_EQ(call.peer.data(), expected);
    // Two verbs over 256 options, and the offer: anything beyond that is a repetition.
    EXPECT_LE(call.peer.commands().size(), 2u * 256 + 4);
    for (const std::string& sent : call.peer.commands()) {
        EXPECT_EQ(call.peer.count(sent), 1) << testing::PrintToString(sent);
    }
}

const std::string kDigits = "123456789qQ";

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

struct SubCase {
    const char* name;
    std::string bytes;  // sent at the prompt
    char key;           // sent after them; 0: the caller hangs up instead
};

class Subnegotiation : public testing::TestWithParam<SubCase> {};

TEST_P(Subnegotiation, ItsContentIsNeverAKey) {
    const SubCase& c = GetParam();
    Call call;
    call_to_the_prompt(call);
    if (HasFatalFailure()) return;
    if (c.key == 0) {
        call.peer.send(c.bytes);
        close(call.line.caller);
        call.line.caller = -1;
        EXPECT_EQ(call.door->wait_exit(3000), 255) << call.door->errors();
        EXPECT_EQ(call.door->echo().find("Loading selection"), std::string::npos);
        return;
    }
    call.peer.send(c.bytes + c.key);
    EXPECT_EQ(call.door->wait_exit(3000), c.key - '0') << call.door->errors();
    std::string expected = ansi_call_to_the_prompt(kWelcomeSeen) + ansi_selection(c.key);
    call.peer.read_until(expected, 3000);
    EXPECT_EQ(call.peer.data(), expected);
}

const std::string kSub = {static_cast<char>(kIac), static_cast<char>(kSb),
                          static_cast<char>(kTerminalType)};
const std::string kSubEnd = {static_cast<char>(kIac), static_cast<char>(kSe)};

INSTANTIATE_TEST_SUITE_P(
    Callers, Subnegotiation,
    testing::Values(SubCase{"NeverEnds", kSub + repeated(kDigits, 1000), 0},
                    SubCase{"EndsThenAKey", kSub + repeated(kDigits, 1000) + kSubEnd, '7'},
                    // A command inside ends a subnegotiation whose SE went missing.
                    SubCase{"CutShortByACommand", kSub + kDigits + command(kWill, kNaws), '8'}),
    [](const testing::TestParamInfo<SubCase>& p) { return std::string(p.param.name); });

}  // namespace
