// The systemd and xinetd recipes in deploy/, run for real: the settings are read from
// the shipped files, with only the port, the account, the directory and the program put
// right for this machine. systemd itself does not run here; systemd-socket-activate does
// what the socket unit asks (Accept=yes, the connection on standard input and output).
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "door_process.h"
#include "expected_stream.h"
#include "telnet_peer.h"

namespace {

using namespace expected;
using namespace telnet;

// The literal is split because a hex escape takes in every hex digit that follows: "\x035" would
// be the single character 35h, not 03h and then the digit 5.
const std::string kWelcome =
    "Started by \x03"
    "5the listener\n";
const std::string kWelcomeSeen = "Started by " + kC5 + "the listener\r\n";

// A file that cannot be opened gives an empty string and no error. The tests notice it later, when
// a setting is missing or the listener does not come up.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// KEY=VALUE lines of a unit file, the last one of each key.
std::map<std::string, std::string> unit_settings(const std::string& path) {
    std::map<std::string, std::string> settings;
    std::istringstream lines(read_text(path));
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first equals sign, so Environment=A=1 gives the key Environment and the
        // value A=1. Section headers have no equals sign and are skipped, which puts the keys of
        // all sections into one map.
        size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
        settings[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return settings;
}

bool installed(const std::string& program) {
    return access(("/usr/bin/" + program).c_str(), X_OK) == 0 ||
           access(("/usr/sbin/" + program).c_str(), X_OK) == 0;
}

// A caller who negotiates, answers the probe and presses `key`.
void call_and_choose(int port, char key) {
    // connect_loopback keeps trying until its timeout, which covers the time a listener started
    // just before needs to begin listening.
    int fd = connect_loopback(port);
    ASSERT_GE(fd, 0) << "nothing listens on " << port;
    TelnetPeer peer(fd);
    ASSERT_TRUE(peer.read_until("\x1b[6n")) << testing::PrintToString(peer.raw());
    peer.send(answers_to_the_offer() + "\x1b[24;1R");
    ASSERT_TRUE(peer.read_until("SELECT: ")) << testing::PrintToString(peer.data());
    peer.send(std::string(1, key));
    // Has to come before the comparison: only at the end of the connection is the received data
    // complete.
    EXPECT_TRUE(peer.read_to_end()) << "the connection ends with the door";
    EXPECT_EQ(peer.data(), ansi_call_to_the_prompt(kWelcomeSeen) + ansi_selection(key));
    // data() leaves the telnet commands out, so the offer is counted apart. The peer has answered
    // it with DO ECHO, and a door that replied to that answer would show a second WILL ECHO.
    EXPECT_EQ(peer.count(command(kWill, kEcho)), 1);
    close(fd);
}

TEST(ServiceUnits, SystemdSocketUnitWithItsServiceTemplate) {
    if (!installed("systemd-socket-activate")) GTEST_SKIP() << "no systemd-socket-activate";
    auto socket = unit_settings(TARNHOLM_DEPLOY "/systemd/tarnholm.socket");
    auto service = unit_settings(TARNHOLM_DEPLOY "/systemd/tarnholm@.service");
    // The command line further on fixes --accept and --inetd by hand. These checks tie it to the
    // shipped units, and a missing key reads as an empty string and fails too.
    ASSERT_EQ(socket["Accept"], "yes");
    ASSERT_EQ(service["StandardInput"], "socket");
    ASSERT_EQ(service["StandardOutput"], "socket");
    std::string exec = service["ExecStart"];
    // Keeps what follows the first space: "/bin/x /P1" leaves "/P1". The program named in the unit
    // is replaced by the built door.
    std::string options = exec.substr(exec.find(' ') + 1);

    std::string dir = make_door_directory();
    write_file(dir + "/WELCOME.ANS", kWelcome);
    int port = free_loopback_port();
    DoorLaunch launch;
    launch.program = "/bin/sh";
    // With exec the listener takes over the shell's process, so the SIGTERM sent to listener.pid()
    // reaches it. The quotes keep the environment setting and the path whole, while the options
    // stay bare for the shell to split.
    launch.arguments = {
        "-c", "exec systemd-socket-activate --accept --inetd -l 127.0.0.1:" + std::to_string(port) +
                  " -E '" + service["Environment"] + "' '" + door_binary() + "' " + options};
    launch.directory = dir;  // WorkingDirectory=
    DoorProcess listener(launch);
    call_and_choose(port, '2');
    // The second call shows that the listener goes on accepting after the first door has ended.
    call_and_choose(port, '8');
    kill(listener.pid(), SIGTERM);
    // -1 stands for a process that has not ended in time; whatever status the signal leaves is
    // accepted.
    EXPECT_NE(listener.wait_exit(3000), -1);
}

TEST(ServiceUnits, XinetdEntry) {
    if (!installed("xinetd")) GTEST_SKIP() << "xinetd is not installed";
    std::string dir = make_door_directory();
    write_file(dir + "/WELCOME.ANS", kWelcome);
    int port = free_loopback_port();
    std::string entry = read_text(TARNHOLM_DEPLOY "/xinetd/tarnholm");
    const passwd* me = getpwuid(geteuid());
    // The added bind line keeps the test listener on the loopback address. A pattern that finds no
    // match leaves the entry as it was.
    entry = std::regex_replace(entry, std::regex(R"(port\s*=\s*\d+)"),
                               "port = " + std::to_string(port) + "\n\tbind = 127.0.0.1");
    // Without root rights xinetd cannot switch accounts, so the entry names the one that runs the
    // test.
    entry = std::regex_replace(entry, std::regex(R"(user\s*=\s*\S+)"),
                               "user = " + std::string(me->pw_name));
    entry = std::regex_replace(entry, std::regex("/srv/tarnholm"), dir);
    entry = std::regex_replace(entry, std::regex("/usr/local/bin/tarnholm"), door_binary());
    std::string config = dir + "/xinetd.conf";
    write_file(config, entry);
    DoorLaunch launch;
    launch.program = "/usr/sbin/xinetd";
    // -dontfork keeps xinetd in the process that was started, so that listener.pid() is the one to
    // signal and wait for.
    launch.arguments = {"-dontfork", "-f", config, "-pidfile", dir + "/xinetd.pid"};
    DoorProcess listener(launch);
    call_and_choose(port, '6');
    call_and_choose(port, '1');
    kill(listener.pid(), SIGTERM);
    EXPECT_NE(listener.wait_exit(3000), -1) << listener.errors();
}

}  // namespace
