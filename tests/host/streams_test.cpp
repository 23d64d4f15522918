// The host without a terminal: standard input and output on pipes or files, and what
// does not depend on the terminal at all (waits, the clock, exit).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/host.h"
#include "host/host_posix.h"
#include "tests/host/child_process.h"
#include "tests/host/fake_driver_posix.h"

namespace {

struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int fds[2];
        if (pipe(fds) == 0) {
            read_end = fds[0];
            write_end = fds[1];
        }
    }
    ~Pipe() { close_both(); }
    void close_write() {
        if (write_end >= 0) close(write_end);
        write_end = -1;
    }
    void close_both() {
        close_write();
        if (read_end >= 0) close(read_end);
        read_end = -1;
    }
};

int64_t monotonic_ms() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Runs `body` with standard input from `input` (then its end) and returns its output.
std::string run_on_pipes(const std::string& input, const std::function<void()>& body, int* status) {
    Pipe in, out;
    EXPECT_EQ(write(in.write_end, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    in.close_write();
    pid_t pid = run_child(in.read_end, out.write_end, body);
    out.close_write();
    std::string output = read_to_end(out.read_end);
    *status = wait_child(pid);
    return output;
}

TEST(Streams, ExitRunsHooksLastFirstThenFlushesThenShutsTheDriverDown) {
    int status = 0;
    std::string output = run_on_pipes(
        "",
        [] {
            host_posix_start(false);
            fake_driver.shutdown_report_fd = STDOUT_FILENO;
            host_add_exit_hook([] { host_put_char('A'); });
            host_add_exit_hook([] { host_put_char('B'); });
            host_exit(0x107);
        },
        &status);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(output, "BA<shutdown>");
}

TEST(Streams, OutputThatIsNotATerminalGetsTheBytesAsTheyAre) {
    int status = 0;
    std::string output = run_on_pipes(
        "",
        [] {
            setenv("LC_ALL", "C.UTF-8", 1);
            host_posix_start(false);
            host_clear_screen();
            for (char ch : std::string("x\n\xC4\r\n")) host_put_char(ch);
            host_screen_memory()[0] = 'S';
            host_screen_memory()[1] = 0x1E;
            host_idle_wait(0);
            host_exit(0);
        },
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "x\n\xC4\r\n");
}

TEST(Streams, PipedInputGivesItsBytesAsKeysThenNoMore) {
    int status = 0;
    std::string output = run_on_pipes(
        "a\x03\x1b[A",
        [] {
            host_posix_start(false);
            std::string keys;
            while (host_key_available()) keys += static_cast<char>(host_read_key());
            for (int pass = 0; pass < 3; ++pass) {
                host_idle_wait(0);
                if (host_key_available()) host_exit(1);
            }
            host_read_key();  // must not wait for ever
            for (char key : keys) host_put_char(key);
            host_exit(0);
        },
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, std::string("a\x03") + '\0' + "\x48");
}

// A door waiting at the menu with its keyboard at end of file must still give the
// processor away in every pass rather than spin.
TEST(Streams, IdleWaitSleepsWithInputAtItsEnd) {
    int status = 0;
    run_on_pipes(
        "",
        [] {
            host_posix_start(false);
            host_key_available();
            int64_t start = monotonic_ms();
            for (int pass = 0; pass < 5; ++pass) host_idle_wait(10);
            host_exit(monotonic_ms() - start >= 50 ? 0 : 1);
        },
        &status);
    EXPECT_EQ(status, 0);
}

TEST(Streams, CalendarSecondsFollowTheLocalTimeZone) {
    int status = 0;
    run_on_pipes(
        "",
        [] {
            setenv("TZ", "UTC-2", 1);  // two hours east of Greenwich
            tzset();
            time_t before = time(nullptr);
            int32_t local = host_calendar_seconds();
            time_t after = time(nullptr);
            bool ok = local - 7200 >= before && local - 7200 <= after;
            _exit(ok ? 0 : 1);
        },
        &status);
    EXPECT_EQ(status, 0);
}

// The waits in this group run in the test process: without host_posix_start the host
// has no keyboard, so only the fake driver can end them early.
class IdleWaitTest : public testing::Test {
  protected:
    void TearDown() override { fake_driver = FakeDriver(); }
};

TEST_F(IdleWaitTest, ReturnsAtOnceWhenThePortHasDecodedInput) {
    fake_driver.input_waiting = true;
    host_idle_wait(60000);  // a hang, not a failed assertion, if it slept
    EXPECT_GE(fake_driver.flush_calls, 1);
}

TEST_F(IdleWaitTest, WakesWhenAPortDescriptorHasInput) {
    Pipe port;
    ASSERT_EQ(write(port.write_end, "x", 1), 1);
    fake_driver.poll_fd = port.read_end;
    host_idle_wait(60000);
    SUCCEED();
}

}  // namespace
