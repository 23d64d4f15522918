// The ways a run ends while the door waits at the menu. SIGTERM and SIGHUP hang up a
// remote caller and end with 255. In local mode on a terminal that answers the probe,
// a selection, Ctrl-C on the keyboard and both signals all give the sysop's terminal back
// as it was.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "door_process.h"
#include "expected_stream.h"
#include "telnet_peer.h"

namespace {

using namespace expected;

struct EndCase {
    const char* name;
    int signal_number;  // 0: `keys` typed on the terminal instead
    const char* keys;
    int exit_code;
};

std::string case_name(const testing::TestParamInfo<EndCase>& p) {
    return p.param.name;
}

class RemoteEnd : public testing::TestWithParam<EndCase> {};

TEST_P(RemoteEnd, HangsUpTheCallerAndEndsWith255) {
    std::string dir = make_door_directory();
    write_file(dir + "/WELCOME.MSG", "plain\n");
    TcpLine line;
    DoorLaunch launch;
    launch.arguments = {"/B38400", "/P1"};
    launch.environment = {{"TARNHOLM_PORT1", "fd:3"}};
    launch.descriptors = {{3, line.board}};
    launch.directory = dir;
    DoorProcess door(launch);
    TelnetPeer peer(line.caller);
    ASSERT_TRUE(peer.read_until("SELECT: ")) << testing::PrintToString(peer.data());
    kill(door.pid(), GetParam().signal_number);
    EXPECT_EQ(door.wait_exit(3000), 255);
    // The board's copy is still open: the end of file comes from the door's shutdown.
    EXPECT_TRUE(peer.read_to_end(3000)) << "the caller is hung up";
    EXPECT_EQ(peer.data().substr(0, peer.data().find("SELECT: ") + 8),
              plain_call_to_the_prompt("plain\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Signals, RemoteEnd,
                         testing::Values(EndCase{"Term", SIGTERM, "", 255},
                                         EndCase{"Hangup", SIGHUP, "", 255}),
                         case_name);

struct Terminal {
    int master = -1;
    int slave = -1;
    termios before{};
    Terminal() {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) abort();
        tcgetattr(slave, &before);
    }
    ~Terminal() {
        close(master);
        close(slave);
    }
};

class LocalEnd : public testing::TestWithParam<EndCase> {};

TEST_P(LocalEnd, EndsWithItsCodeAndRestoresTheTerminal) {
    Terminal tty;
    DoorLaunch launch;
    launch.directory = make_door_directory();
    launch.environment = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    launch.stdin_fd = tty.slave;
    launch.stdout_fd = tty.slave;
    DoorProcess door(launch);
    std::string screen;
    ASSERT_TRUE(read_until(tty.master, screen, "\x1b[6n"));
    write_all(tty.master, "\x1b[3;1R");
    ASSERT_TRUE(read_until(tty.master, screen, "SELECT: "));
    EXPECT_NE(screen.find("\u2500\u2500\u2500"), std::string::npos) << "rules as box drawing";
    EXPECT_NE(screen.find("\x1b[1m\x1b[36m"), std::string::npos) << "colours in ANSI mode";
    termios raw{};
    tcgetattr(tty.slave, &raw);
    EXPECT_NE(raw.c_lflag, tty.before.c_lflag) << "the door runs the terminal raw";
    if (GetParam().signal_number != 0) {
        kill(door.pid(), GetParam().signal_number);
    } else {
        write_all(tty.master, GetParam().keys);
    }
    EXPECT_EQ(door.wait_exit(3000), GetParam().exit_code);
    termios after{};
    tcgetattr(tty.slave, &after);
    EXPECT_EQ(after.c_lflag, tty.before.c_lflag);
    EXPECT_EQ(after.c_iflag, tty.before.c_iflag);
    EXPECT_EQ(after.c_oflag, tty.before.c_oflag);
    EXPECT_EQ(after.c_cflag, tty.before.c_cflag);
}

INSTANTIATE_TEST_SUITE_P(Endings, LocalEnd,
                         testing::Values(EndCase{"Selection", 0, "4", 4},
                                         EndCase{"CtrlC", 0, "\x03", 255},
                                         EndCase{"Term", SIGTERM, "", 255},
                                         EndCase{"Hangup", SIGHUP, "", 255}),
                         case_name);

}  // namespace
