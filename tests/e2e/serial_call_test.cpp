// The built door on a serial line: a pseudo-terminal whose slave the door opens by path
// (TARNHOLM_PORT1=/dev/pts/N), with the master as the caller's modem. The board keeps
// the line open too, as it does with a real one. Also the lines the door cannot use.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include "door_process.h"
#include "expected_stream.h"

namespace {

using namespace expected;

const std::string kWelcome =
    "Over the \x03"
    "3wire\n";
const std::string kWelcomeSeen = "Over the " + kC3 + "wire\r\n";

struct PseudoLine {
    int modem = -1;  // the caller's side
    int board = -1;  // the slave, held open by the board
    std::string path;
    PseudoLine() {
        if (openpty(&modem, &board, nullptr, nullptr, nullptr) != 0) abort();
        path = ttyname(board);
    }
    ~PseudoLine() {
        if (modem >= 0) close(modem);
        close(board);
    }
};

DoorLaunch serial_call(const PseudoLine& line) {
    DoorLaunch launch;
    launch.arguments = {"/B2400", "/P1"};
    launch.environment = {{"TARNHOLM_PORT1", line.path}};
    launch.directory = make_door_directory();
    write_file(launch.directory + "/WELCOME.ANS", kWelcome);
    return launch;
}

// Up to the prompt, with the probe answered as an ANSI terminal does.
void call_to_the_prompt(const PseudoLine& line, std::string& got) {
    ASSERT_TRUE(read_until(line.modem, got, "\x1b[6n"));
    write_all(line.modem, "\x1b[24;1R");
    ASSERT_TRUE(read_until(line.modem, got, "SELECT: "));
}

struct SerialCase {
    const char* name;
    const char* key;
    int exit_code;
    std::string after_prompt;
};

class SerialCall : public testing::TestWithParam<SerialCase> {};

TEST_P(SerialCall, WholeCallOnTheLine) {
    const SerialCase& c = GetParam();
    PseudoLine line;
    DoorProcess door(serial_call(line));
    std::string got;
    call_to_the_prompt(line, got);
    if (HasFatalFailure()) return;
    write_all(line.modem, c.key);
    EXPECT_EQ(door.wait_exit(), c.exit_code) << door.errors();
    std::string expected = ansi_call_to_the_prompt(kWelcomeSeen) + c.after_prompt;
    read_until(line.modem, got, expected, 3000);
    read_until(line.modem, got, "nothing more comes", 100);
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SerialCall,
    testing::Values(SerialCase{"Selection", "x5", 5, ansi_selection('5')},
                    // A pseudo-terminal has no DTR to drop: the door lets go of the line
                    // instead, and the modem's hang-up string has nowhere to go.
                    SerialCase{"Quit", "q", 255, "Q" + kC1 + "\r\nGoodbye!\r\n" + esc("[0m")}),
    [](const testing::TestParamInfo<SerialCase>& p) { return std::string(p.param.name); });

TEST(SerialLine, StaysOpenForTheBoardAfterASelection) {
    PseudoLine line;
    DoorProcess door(serial_call(line));
    std::string got;
    call_to_the_prompt(line, got);
    if (HasFatalFailure()) return;
    write_all(line.modem, "2");
    EXPECT_EQ(door.wait_exit(), 2);
    write_all(line.board, "next program");
    std::string at_modem;
    EXPECT_TRUE(read_until(line.modem, at_modem, "next program", 2000));
    write_all(line.modem, "key");
    std::string at_board;
    EXPECT_TRUE(read_until(line.board, at_board, "key", 2000));
}

TEST(SerialLine, ModemHangingUpAtTheMenuEndsTheRun) {
    PseudoLine line;
    DoorProcess door(serial_call(line));
    std::string got;
    call_to_the_prompt(line, got);
    if (HasFatalFailure()) return;
    close(line.modem);
    line.modem = -1;
    EXPECT_EQ(door.wait_exit(3000), 255);
}

}  // namespace
