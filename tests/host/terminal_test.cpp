// The host on a real (pseudo-)terminal: raw mode and its restoration, the console's
// translation, the top row and the keys, each in a child process on a fresh pty.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "host/host.h"
#include "host/host_posix.h"
#include "tests/host/child_process.h"
#include "tests/host/fake_driver_posix.h"

namespace {

constexpr const char* kReady = "<ready>";

void start_host() {
    host_posix_start(false);
    host_say(kReady);
}

// Waits in the door's way until the run is ended from outside; a key would be a fault.
void wait_like_the_door() {
    for (;;) {
        if (host_key_available()) host_exit(1);
        host_idle_wait(1000);
    }
}

class TerminalTest : public testing::Test {
  protected:
    void SetUp() override {
        pty_ = open_pty();
        ASSERT_GE(pty_.master, 0);
    }
    void TearDown() override { close_pty(pty_); }

    void run(const std::function<void()>& body) { pid_ = run_child(pty_.slave, pty_.slave, body); }
    std::string wait_ready() { return read_until(pty_.master, kReady); }
    void type(const std::string& keys) {
        ASSERT_EQ(write(pty_.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    termios settings() {
        termios now = {};
        tcgetattr(pty_.slave, &now);
        return now;
    }
    // Everything the child wrote, once it has gone and the slave is closed here too.
    std::string output_to_end() {
        close(pty_.slave);
        pty_.slave = -1;
        return read_to_end(pty_.master);
    }

    Pty pty_;
    pid_t pid_ = -1;
};

TEST_F(TerminalTest, RawModeWhileRunningRestoredAtExit) {
    run([] {
        start_host();
        host_exit(host_read_key());
    });
    wait_ready();
    termios raw = settings();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    type("7");
    EXPECT_EQ(wait_child(pid_), '7');
    EXPECT_TRUE(same_line_settings(settings(), pty_.initial));
}

struct EndingCase {
    const char* name;
    int signal_number;  // sent to the child, or 0 to type Ctrl-C instead
    int exit_status;
};

void PrintTo(const EndingCase& c, std::ostream* out) {
    *out << c.name;
}

class TerminalEndingTest : public TerminalTest, public testing::WithParamInterface<EndingCase> {};

TEST_P(TerminalEndingTest, EndsTheLocalRunWith255AndRestoresTheTerminal) {
    run([] {
        start_host();
        wait_like_the_door();
    });
    wait_ready();
    if (GetParam().signal_number != 0) {
        kill(pid_, GetParam().signal_number);
    } else {
        type("\x03");
    }
    EXPECT_EQ(wait_child(pid_), GetParam().exit_status);
    EXPECT_TRUE(same_line_settings(settings(), pty_.initial));
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalEndingTest,
                         testing::Values(EndingCase{"SIGTERM", SIGTERM, 255},
                                         EndingCase{"SIGHUP", SIGHUP, 255},
                                         EndingCase{"SIGINT", SIGINT, 255},
                                         EndingCase{"CtrlC", 0, 255},
                                         EndingCase{"SIGSEGV", SIGSEGV, 1000 + SIGSEGV},
                                         EndingCase{"SIGABRT", SIGABRT, 1000 + SIGABRT}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// In a remote run the same endings count as a lost carrier, reported to the driver once;
// the door then hangs up and exits itself.
TEST_F(TerminalTest, SignalInARemoteRunDropsTheCarrierOnce) {
    run([] {
        fake_driver.any_port_open = true;
        start_host();
        while (fake_driver.drop_carrier_calls == 0) host_idle_wait(1000);
        for (int pass = 0; pass < 3; ++pass) {
            host_key_available();
            host_idle_wait(0);
            host_delay(0);
        }
        host_exit(40 + fake_driver.drop_carrier_calls);
    });
    wait_ready();
    kill(pid_, SIGTERM);
    EXPECT_EQ(wait_child(pid_), 41);
    EXPECT_TRUE(same_line_settings(settings(), pty_.initial));
}

TEST_F(TerminalTest, CursorKeysArriveAsPcKeys) {
    run([] {
        start_host();
        const uint8_t expected[] = {0, 0x48, 0, 0x3B, 'x'};
        for (uint8_t key : expected) {
            if (host_read_key() != key) host_exit(1);
        }
        host_exit(0);
    });
    wait_ready();
    type("\x1b[A\x1bOPx");
    EXPECT_EQ(wait_child(pid_), 0);
}

struct ConsoleCase {
    const char* name;
    const char* lc_all;
    std::string shown;
};

void PrintTo(const ConsoleCase& c, std::ostream* out) {
    *out << c.name;
}

class ConsoleTest : public TerminalTest, public testing::WithParamInterface<ConsoleCase> {};

TEST_P(ConsoleTest, ShowsTheEchoAsAPcConsoleDid) {
    const char* lc_all = GetParam().lc_all;
    run([lc_all] {
        setenv("LC_ALL", lc_all, 1);
        start_host();
        host_clear_screen();
        for (char ch : std::string("A\nB\xC4\xB0\x1b[1m\r")) host_put_char(ch);
        host_exit(0);
    });
    std::string output = output_to_end();
    EXPECT_EQ(wait_child(pid_), 0);
    EXPECT_EQ(output, std::string(kReady) + "\x1b[H\x1b[2J" + GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Locales, ConsoleTest,
                         testing::Values(ConsoleCase{"Utf8", "C.UTF-8",
                                                     "A\r\nB\u2500\u2591\x1b[1m\r"},
                                         ConsoleCase{"NotUtf8", "C", "A\r\nB\xC4\xB0\x1b[1m\r"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

void put_status(const char* text) {
    uint8_t* screen = host_screen_memory();
    for (int i = 0; text[i] != '\0'; ++i) {
        screen[2 * i] = text[i];
        screen[2 * i + 1] = 0x1E;
    }
}

TEST_F(TerminalTest, TopRowDrawnWhenChangedOrWrittenOver) {
    run([] {
        setenv("LC_ALL", "C.UTF-8", 1);
        start_host();
        put_status("HI");
        host_idle_wait(0);
        host_idle_wait(0);  // unchanged: not drawn again
        host_put_char('x');
        host_idle_wait(0);  // the echo may have scrolled it away
        put_status("H\xC4");
        host_screen_memory()[2 * 3] = '!';  // a cell apart, in another colour
        host_screen_memory()[2 * 3 + 1] = 0x07;
        host_idle_wait(0);
        host_exit(0);
    });
    std::string output = output_to_end();
    EXPECT_EQ(wait_child(pid_), 0);
    // ESC 7 is written "\0337", ESC 8 "\0338".
    const std::string hi = "\0337\x1b[1;1H\x1b[0;1;33;44mHI\x1b[0m\0338";
    const std::string changed =
        "\0337\x1b[1;1H\x1b[0;1;33;44mH\u2500\x1b[1;4H\x1b[0;37;40m!\x1b[0m\0338";
    EXPECT_EQ(output, std::string(kReady) + hi + "x" + hi + changed);
}

TEST_F(TerminalTest, CallerOnStdioLeavesTheTerminalAlone) {
    // A line waits on the terminal; without echo, so that all output would be the host's.
    pty_.initial.c_lflag &= ~ECHO;
    ASSERT_EQ(tcsetattr(pty_.slave, TCSANOW, &pty_.initial), 0);
    type("k\n");
    run([] {
        host_posix_start(true);
        host_put_char('x');
        host_clear_screen();
        put_status("HI");
        host_idle_wait(0);
        host_delay(0);
        host_exit(host_key_available() ? 1 : 0);
    });
    EXPECT_EQ(wait_child(pid_), 0);
    EXPECT_TRUE(same_line_settings(settings(), pty_.initial));
    EXPECT_EQ(output_to_end(), "");
}

}  // namespace
