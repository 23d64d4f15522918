// The built door with a telnet caller on a TCP connection that the board accepted and
// handed over as a descriptor: the caller negotiates as a real client does, and the data
// it receives, with the negotiation taken out, is the call byte for byte.
#include <gtest/gtest.h>

#include "door_process.h"
#include "expected_stream.h"
#include "telnet_peer.h"

namespace {

using namespace expected;
using namespace telnet;

const std::string kProbe = "\x1b[6n";
const std::string kPrompt = "SELECT: ";
const std::string kIacIac = "\xFF\xFF";  // FFh as data: no selection, so ignored

std::string ansi_goodbye() {
    return "Q" + kC1 + "\r\nGoodbye!\r\n" + esc("[0m");
}

DoorLaunch telnet_call(const TcpLine& line, const std::string& dir) {
    DoorLaunch launch;
    launch.arguments = {"/B38400", "/P1"};
    launch.environment = {{"TARNHOLM_PORT1", "fd:3"}};
    launch.descriptors = {{3, line.board}};
    launch.directory = dir;
    return launch;
}

// The offer once each, one answer to WILL NAWS when the client sent it, and nothing said
// twice: a door that answered its own answers would repeat itself here.
void expect_negotiation_without_loops(const TelnetPeer& peer, int naws_asked = 1) {
    for (const std::string& offer : {command(kWill, kEcho), command(kWill, kSga),
                                     command(kWill, kBinary), command(kDo, kBinary)}) {
        EXPECT_EQ(peer.count(offer), 1) << "offer " << testing::PrintToString(offer);
    }
    EXPECT_EQ(peer.count(command(kDo, kNaws)) + peer.count(command(kDont, kNaws)), naws_asked);
    for (const std::string& sent : peer.commands()) {
        EXPECT_EQ(peer.count(sent), 1) << testing::PrintToString(sent);
    }
}

// Reads until the door ends the connection, or (left open) picks up what is still on
// its way after the exit.
void read_the_rest(TelnetPeer& peer, const std::string& expected_data, bool hung_up) {
    if (hung_up) {
        EXPECT_TRUE(peer.read_to_end(3000)) << "the connection is hung up";
        return;
    }
    peer.read_until(expected_data, 3000);
    peer.read_until("nothing more comes", 100);
}

void expect_board_can_still_talk(const TcpLine& line) {
    write_all(line.board, "next program");
    std::string at_caller;
    EXPECT_TRUE(read_until(line.caller, at_caller, "next program", 2000));
    write_all(line.caller, "key");
    std::string at_board;
    EXPECT_TRUE(read_until(line.board, at_board, "key", 2000));
}

struct CallCase {
    const char* name;
    std::string probe_reply;  // sent once the probe arrived
    std::string keys;         // sent at the prompt
    int exit_code;
    std::string after_prompt;
};

class TelnetCallers : public testing::TestWithParam<CallCase> {};

TEST_P(TelnetCallers, WholeCallThroughTheNegotiation) {
    const CallCase& c = GetParam();
    std::string dir = make_door_directory();
    write_file(dir + "/WELCOME.ANS", kSampleWelcome);
    TcpLine line;
    DoorProcess door(telnet_call(line, dir));
    TelnetPeer peer(line.caller);
    ASSERT_TRUE(peer.read_until(kProbe)) << testing::PrintToString(peer.raw());
    peer.send(c.probe_reply);
    ASSERT_TRUE(peer.read_until(kPrompt)) << testing::PrintToString(peer.data());
    peer.send(c.keys);
    EXPECT_EQ(door.wait_exit(), c.exit_code) << door.errors();
    std::string expected = ansi_call_to_the_prompt(kSampleWelcomeSeen) + c.after_prompt;
    read_the_rest(peer, expected, c.exit_code == 255);
    EXPECT_EQ(peer.data(), expected);
    expect_negotiation_without_loops(peer);
    if (c.exit_code != 255) expect_board_can_still_talk(line);
}

INSTANTIATE_TEST_SUITE_P(
    Clients, TelnetCallers,
    testing::Values(
        CallCase{"AnswersFirst", answers_to_the_offer() + "\x1b[24;1R", kIacIac + "3", 3,
                 ansi_selection('3')},
        CallCase{"RepeatsItself", answers_to_the_offer() + answers_to_the_offer() + "\x1b[24;1R",
                 kIacIac + command(kWill, kNaws) + command(kDo, kEcho) + "9", 9,
                 ansi_selection('9')},
        CallCase{"NegotiatesInsideTheAnswer",
                 "\x1b[24" + answers_to_the_offer() + ";1" + command(kWill, kNaws) + "R",
                 kIacIac + "q", 255, ansi_goodbye()}),
    [](const testing::TestParamInfo<CallCase>& p) { return std::string(p.param.name); });

TEST(TelnetCall, AQuietClientStillGetsTheOfferAndAPlainCall) {
    std::string dir = make_door_directory();
    write_file(dir + "/WELCOME.MSG", "plain\n");
    TcpLine line;
    DoorProcess door(telnet_call(line, dir));
    TelnetPeer peer(line.caller);
    ASSERT_TRUE(peer.read_until(kPrompt)) << testing::PrintToString(peer.data());
    peer.send("7");
    EXPECT_EQ(door.wait_exit(), 7);
    std::string expected =
        plain_call_to_the_prompt("plain\r\n") + "7\r\nLoading selection 7...\r\n";
    read_the_rest(peer, expected, false);
    EXPECT_EQ(peer.data(), expected);
    expect_negotiation_without_loops(peer, 0);
}

TEST(TelnetCall, FFhInTheWelcomeScreenIsDoubledOnTheWire) {
    const std::string welcome = "\xFFTarn\xFF\xFFholm\xFF\n";
    std::string dir = make_door_directory();
    write_file(dir + "/WELCOME.ANS", welcome);
    TcpLine line;
    DoorProcess door(telnet_call(line, dir));
    TelnetPeer peer(line.caller);
    ASSERT_TRUE(peer.read_until(kProbe));
    peer.send(answers_to_the_offer() + "\x1b[24;1R");
    ASSERT_TRUE(peer.read_until(kPrompt));
    EXPECT_NE(peer.raw().find("\xFF\xFFTarn\xFF\xFF\xFF\xFFholm\xFF\xFF\r\n"), std::string::npos)
        << testing::PrintToString(peer.raw());
    EXPECT_EQ(peer.data(), ansi_call_to_the_prompt("\xFFTarn\xFF\xFFholm\xFF\r\n"));
    peer.send("q");
    EXPECT_EQ(door.wait_exit(), 255);
}

}  // namespace
