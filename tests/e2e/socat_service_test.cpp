// The socat listener from deploy/ as a sysop runs it, on a free port with our display
// files and the built door: each caller who connects gets a door of their own on the
// connection's standard streams, negotiates with it as a telnet client and is hung up
// when that door ends, while socat goes on listening for the next caller.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "door_process.h"
#include "expected_stream.h"
#include "telnet_peer.h"

namespace {

using namespace expected;
using namespace telnet;

const std::string kWelcome =
    "Served by \x03"
    "1socat\n";
const std::string kWelcomeSeen = "Served by " + kC1 + "socat\r\n";
const std::string kIacIac = "\xFF\xFF";

bool on_path(const std::string& program) {
    const char* path = getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

struct Listener {
    std::unique_ptr<DoorProcess> socat;
    int port = -1;
};

DoorLaunch script_launch(int port, const std::string& dir) {
    DoorLaunch launch;
    launch.program = "/bin/sh";
    launch.arguments = {TARNHOLM_SOCAT_SCRIPT};
    launch.environment = {{"TARNHOLM_LISTEN", std::to_string(port)},
                          {"TARNHOLM_DIR", dir},
                          {"TARNHOLM_BIN", door_binary()}};
    return launch;
}

// Starts the script and waits until it accepts a connection, which is returned in
// `first`. A port taken between our look and socat's bind makes socat end at once:
// then another port is tried.
Listener start_listener(const std::string& dir, int& first) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        Listener listener;
        listener.port = free_loopback_port();
        listener.socat = std::make_unique<DoorProcess>(script_launch(listener.port, dir));
        for (int tries = 0; tries < 500; ++tries) {
            first = connect_loopback(listener.port, 0);
            if (first >= 0) return listener;
            if (listener.socat->wait_exit(0) != -1) break;
            usleep(10000);
        }
    }
    first = -1;
    return {};
}

struct Visit {
    std::string keys;
    std::string after_prompt;
};

// One caller from the offer to the end of the connection.
void visit(int fd, const Visit& v) {
    TelnetPeer peer(fd);
    ASSERT_TRUE(peer.read_until("\x1b[6n")) << testing::PrintToString(peer.raw());
    peer.send(command(kDo, kEcho) + command(kDo, kSga) + command(kDo, kBinary) +
              command(kWill, kBinary) + "\x1b[24;1R");
    ASSERT_TRUE(peer.read_until("SELECT: ")) << testing::PrintToString(peer.data());
    peer.send(v.keys);
    EXPECT_TRUE(peer.read_to_end(3000)) << "the connection ends with the door";
    std::string expected = ansi_call_to_the_prompt(kWelcomeSeen) + v.after_prompt;
    EXPECT_EQ(peer.data(), expected);
    for (const std::string& offer : {command(kWill, kEcho), command(kWill, kSga),
                                     command(kWill, kBinary), command(kDo, kBinary)}) {
        EXPECT_EQ(peer.count(offer), 1) << testing::PrintToString(offer);
    }
}

TEST(SocatService, TheDeployScriptServesOneDoorPerConnection) {
    if (!on_path("socat")) GTEST_SKIP() << "socat is not installed";
    std::string dir = make_door_directory();
    write_file(dir + "/WELCOME.ANS", kWelcome);
    int fd = -1;
    Listener listener = start_listener(dir, fd);
    ASSERT_GE(fd, 0) << "socat did not listen";
    const Visit visits[] = {
        {kIacIac + "4", ansi_selection('4')},
        {"q", "Q" + kC1 + "\r\nGoodbye!\r\n" + esc("[0m")},
    };
    for (const Visit& v : visits) {
        if (fd < 0) fd = connect_loopback(listener.port);
        ASSERT_GE(fd, 0) << "socat stopped listening";
        visit(fd, v);
        close(fd);
        if (HasFatalFailure()) return;
        fd = -1;
    }
    EXPECT_EQ(listener.socat->wait_exit(0), -1) << "still listening after its callers";
    kill(listener.socat->pid(), SIGTERM);
    EXPECT_NE(listener.socat->wait_exit(3000), -1) << listener.socat->errors();
    EXPECT_EQ(listener.socat->errors().find("tarnholm:"), std::string::npos)
        << listener.socat->errors();
}

}  // namespace
