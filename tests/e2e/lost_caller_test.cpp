// A caller who vanishes while the door is still sending a long welcome screen: the door
// is then blocked on a full connection, and has to notice the loss there rather than wait
// for a menu key that will never come. The board keeps its copy of the connection open
// all along, so the end of the call can only come from the caller's side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "door_process.h"
#include "telnet_peer.h"

namespace {

constexpr size_t kWelcomeBytes = 5 * 1024 * 1024;

// Numbered lines, so that the caller can tell how far it got.
std::string long_welcome() {
    std::string text;
    text.reserve(kWelcomeBytes + 80);
    for (int n = 0; text.size() < kWelcomeBytes; ++n) {
        char line[80];
        std::snprintf(line, sizeof line, "line %07d of a welcome screen that goes on and on\n", n);
        text += line;
    }
    return text;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

enum class Transport { kTcp, kUnixSocket };

struct CallerLine {
    int caller = -1;
    int board = -1;
    explicit CallerLine(Transport transport) {
        if (transport == Transport::kTcp) {
            TcpLine tcp;
            std::swap(caller, tcp.caller);
            std::swap(board, tcp.board);
            // A send buffer that never grows keeps the file from fitting into the
            // kernel's buffers, however large the system lets them grow.
            int size = 256 * 1024;
            setsockopt(board, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
            return;
        }
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) abort();
        caller = fds[0];
        board = fds[1];
    }
    ~CallerLine() {
        if (caller >= 0) close(caller);
        close(board);
    }
    CallerLine(const CallerLine&) = delete;
    CallerLine& operator=(const CallerLine&) = delete;
};

struct VanishCase {
    const char* name;
    Transport transport;
    bool reset;    // SO_LINGER 0: the connection is reset rather than closed
    bool stalled;  // the caller stops reading and leaves once the door is held up
};

// Waits until the door has stopped showing more of the screen, which it does once the
// connection is full; gives up after a while, since leaving earlier is a fair case too.
void wait_until_held_up(const std::string& echo_path) {
    off_t last = -1;
    for (int tries = 0; tries < 50; ++tries) {
        struct stat st {};
        stat(echo_path.c_str(), &st);
        if (st.st_size == last) return;
        last = st.st_size;
        usleep(100000);
    }
}

class VanishingCaller : public testing::TestWithParam<VanishCase> {
  protected:
    static void SetUpTestSuite() {
        dir_ = make_door_directory();
        write_file(dir_ + "/WELCOME.MSG", long_welcome());
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }
    static std::string dir_;
};

std::string VanishingCaller::dir_;

TEST_P(VanishingCaller, MidFileEndsTheRunWith255) {
    const VanishCase& c = GetParam();
    CallerLine line(c.transport);
    DoorLaunch launch;
    launch.arguments = {"/B38400", "/P1"};
    launch.environment = {{"TARNHOLM_PORT1", "fd:3"}};
    launch.descriptors = {{3, line.board}};
    launch.directory = dir_;
    // The local echo goes to a file, which never holds the door up as a full pipe would.
    std::string echo_path = dir_ + "/echo-" + c.name;
    int echo = open(echo_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(echo, 0);
    launch.stdout_fd = echo;
    DoorProcess door(launch);
    close(echo);
    // No answer to the probe: a plain caller, shown WELCOME.MSG.
    TelnetPeer peer(line.caller);
    ASSERT_TRUE(peer.read_until("line 0000500 ")) << peer.data().size() << " bytes came";
    if (c.stalled) wait_until_held_up(echo_path);
    if (c.reset) set_reset_on_close(line.caller);
    close(line.caller);
    line.caller = -1;
    auto closed = std::chrono::steady_clock::now();
    EXPECT_EQ(door.wait_exit(3000), 255) << door.errors();
    auto took = std::chrono::steady_clock::now() - closed;
    RecordProperty(
        "ms_from_close_to_exit",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    std::string shown = read_file(echo_path);
    EXPECT_LT(shown.size(), kWelcomeBytes) << "the screen stops where the caller left";
    EXPECT_EQ(shown.find("SELECT: "), std::string::npos) << "no menu for a caller who left";
}

INSTANTIATE_TEST_SUITE_P(
    Callers, VanishingCaller,
    testing::Values(VanishCase{"TcpClose", Transport::kTcp, false, false},
                    VanishCase{"TcpReset", Transport::kTcp, true, false},
                    VanishCase{"TcpCloseWhenHeldUp", Transport::kTcp, false, true},
                    VanishCase{"TcpResetWhenHeldUp", Transport::kTcp, true, true},
                    VanishCase{"UnixSocketCloseWhenHeldUp", Transport::kUnixSocket, false, true}),
    [](const testing::TestParamInfo<VanishCase>& p) { return std::string(p.param.name); });

}  // namespace
