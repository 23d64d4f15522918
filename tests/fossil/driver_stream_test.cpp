// The driver over socket pairs and pipes: what a board that leaves a descriptor open
// (fd:N) or puts the caller on standard input and output (stdio) gives the door.
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "driver_test_util.h"

namespace {

// A port bound to one end of a Unix socket pair; `peer` is the caller's end.
class SocketPortTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        door = sv[0];
        peer = sv[1];
        set_port_env(1, "fd:" + std::to_string(door));
    }
    void TearDown() override {
        DriverTest::TearDown();
        close(peer);
        if (fd_is_open(door)) close(door);
    }
    int door = -1;
    int peer = -1;
};

TEST_F(SocketPortTest, InitAnswersWithTheSignatureAndRevision) {
    FossilRegs r = fossil_call(kFossilInit);
    EXPECT_EQ(r.ax, kFossilSignature);
    EXPECT_EQ(r.bx >> 8, 5);       // revision
    EXPECT_EQ(r.bx & 0xFF, 0x1B);  // highest function
    EXPECT_TRUE(fossil_carrier_on());
    EXPECT_TRUE(fossil_driver_any_port_open());
}

TEST_F(SocketPortTest, TransmitIsBufferedUntilFlushAndKeepsOrder) {
    fossil_call(kFossilInit);
    fossil_send("hello, ");
    EXPECT_FALSE(readable_now(peer));
    EXPECT_EQ(regs_ah(fossil_call(kFossilStatus)) & 0x40, 0);  // transmit not yet empty
    fossil_send("caller");
    fossil_driver_flush();
    EXPECT_EQ(read_bytes(peer, 13), "hello, caller");
    EXPECT_NE(regs_ah(fossil_call(kFossilStatus)) & 0x40, 0);
}

TEST_F(SocketPortTest, MoreThanTheBufferGoesOutWholeAndInOrder) {
    fossil_call(kFossilInit);
    std::string text;
    for (int i = 0; i < 30000; ++i) text += static_cast<char>('A' + i % 26);
    fossil_send(text);
    fossil_driver_flush();
    EXPECT_EQ(read_bytes(peer, text.size()), text);
}

TEST_F(SocketPortTest, PeekLooksAheadAndReceiveTakes) {
    fossil_call(kFossilInit);
    EXPECT_EQ(fossil_call(kFossilPeek).ax, 0xFFFF);
    write_bytes(peer, "xy");
    EXPECT_EQ(fossil_call(kFossilPeek).ax, 'x');
    EXPECT_EQ(fossil_call(kFossilPeek).ax, 'x');
    EXPECT_NE(regs_ah(fossil_call(kFossilStatus)) & 0x01, 0);  // data ready
    EXPECT_EQ(regs_al(fossil_call(kFossilReceive)), 'x');
    EXPECT_EQ(regs_al(fossil_call(kFossilReceive)), 'y');
    EXPECT_EQ(fossil_call(kFossilPeek).ax, 0xFFFF);
    EXPECT_EQ(regs_ah(fossil_call(kFossilStatus)) & 0x01, 0);
}

TEST_F(SocketPortTest, ReceiveWaitsForTheNextByteAndFlushesFirst) {
    fossil_call(kFossilInit);
    fossil_send("?");
    std::thread caller([this] {
        if (read_bytes(peer, 1) == "?") write_bytes(peer, "!");
    });
    EXPECT_EQ(regs_al(fossil_call(kFossilReceive)), '!');
    caller.join();
}

TEST_F(SocketPortTest, ReceiveReturnsWhenTheCallerHangsUp) {
    fossil_call(kFossilInit);
    std::thread caller([this] { shutdown(peer, SHUT_RDWR); });
    FossilRegs r = fossil_call(kFossilReceive);
    caller.join();
    EXPECT_EQ(regs_al(r), 0);
    EXPECT_FALSE(fossil_carrier_on());
}

TEST_F(SocketPortTest, EndOfFileIsCarrierLossAtTheNextStatus) {
    fossil_call(kFossilInit);
    write_bytes(peer, "k");
    close(peer);
    peer = -1;
    EXPECT_FALSE(fossil_carrier_on());
    EXPECT_EQ(fossil_call(kFossilPeek).ax, 'k');  // what came before the end still counts
    fossil_send("into the void");
    fossil_driver_flush();
    EXPECT_FALSE(fossil_carrier_on());
}

TEST_F(SocketPortTest, LoweringDtrHangsUpEvenWhileTheBoardHoldsACopy) {
    int board = dup(door);
    fossil_call(kFossilInit);
    fossil_send("bye");
    fossil_call(kFossilDtr, 0);
    EXPECT_EQ(read_bytes(peer, 3), "bye");
    EXPECT_TRUE(reads_eof(peer));
    EXPECT_FALSE(fossil_carrier_on());
    close(board);
}

TEST_F(SocketPortTest, DeinitFlushesAndLeavesTheCallerConnected) {
    int board = dup(door);
    fossil_call(kFossilInit);
    fossil_send("selection 3");
    fossil_call(kFossilDeinit);
    EXPECT_EQ(read_bytes(peer, 11), "selection 3");
    EXPECT_FALSE(fd_is_open(door));
    EXPECT_FALSE(readable_now(peer));  // no end of file: the board still has the call
    write_bytes(board, "next program");
    EXPECT_EQ(read_bytes(peer, 12), "next program");
    EXPECT_FALSE(fossil_driver_any_port_open());
    close(board);
}

TEST_F(SocketPortTest, ShutdownFlushesAndClosesWithoutHangingUp) {
    int board = dup(door);
    fossil_call(kFossilInit);
    fossil_send("last words");
    fossil_driver_shutdown();
    EXPECT_EQ(read_bytes(peer, 10), "last words");
    EXPECT_FALSE(fd_is_open(door));
    EXPECT_FALSE(readable_now(peer));
    close(board);
}

TEST_F(SocketPortTest, PurgesDropWhatIsBuffered) {
    fossil_call(kFossilInit);
    write_bytes(peer, "typed ahead");
    EXPECT_EQ(fossil_call(kFossilPeek).ax, 't');
    fossil_call(kFossilPurgeInput);
    EXPECT_EQ(fossil_call(kFossilPeek).ax, 0xFFFF);
    fossil_send("never sent");
    fossil_call(kFossilPurgeOutput);
    fossil_send("sent");
    fossil_driver_flush();
    EXPECT_EQ(read_bytes(peer, 4), "sent");
    EXPECT_FALSE(readable_now(peer));
}

TEST_F(SocketPortTest, HostSleepsOnThePortUntilInputIsDecoded) {
    fossil_call(kFossilInit);
    pollfd fds[4];
    ASSERT_EQ(fossil_driver_poll_fds(fds, 4), 1);
    EXPECT_EQ(fds[0].fd, door);
    EXPECT_EQ(fds[0].events, POLLIN);
    EXPECT_FALSE(fossil_driver_input_waiting());
    write_bytes(peer, "z");
    fossil_call(kFossilPeek);
    EXPECT_TRUE(fossil_driver_input_waiting());
    EXPECT_EQ(fossil_driver_poll_fds(fds, 4), 0);
}

TEST_F(SocketPortTest, DroppedCarrierSilencesEveryPort) {
    fossil_call(kFossilInit);
    ASSERT_TRUE(fossil_carrier_on());
    fossil_driver_drop_carrier();
    EXPECT_FALSE(fossil_carrier_on());
    fossil_send("nothing");
    fossil_driver_flush();
    EXPECT_FALSE(readable_now(peer));
}

TEST_F(SocketPortTest, FirstUseOpensAPortNeverInitialised) {
    write_bytes(peer, "a");
    EXPECT_EQ(fossil_call(kFossilPeek).ax, 'a');
    EXPECT_TRUE(fossil_carrier_on());
}

void ignore_signal(int) {}

// Interrupts the flushing thread every half millisecond while it runs, so that writes and
// waits keep failing with EINTR.
class SignalStorm {
  public:
    SignalStorm() {
        struct sigaction action {};
        action.sa_handler = ignore_signal;  // no SA_RESTART: calls really are interrupted
        sigaction(SIGALRM, &action, &saved_);
        itimerval every{{0, 500}, {0, 500}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~SignalStorm() {
        itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &saved_, nullptr);
    }

  private:
    struct sigaction saved_ {};
};

TEST_F(SocketPortTest, SlowReaderMakesTheDoorWaitAndLosesNothing) {
    int small = 4096;
    ASSERT_EQ(setsockopt(door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    ASSERT_EQ(setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    std::string text;
    for (int i = 0; i < 200000; ++i) text += static_cast<char>(i * 7 % 251);
    for (bool interrupted : {false, true}) {
        std::string got;
        std::thread reader([&] {
            sigset_t alarm;
            sigemptyset(&alarm);
            sigaddset(&alarm, SIGALRM);
            pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
            while (got.size() < text.size()) {
                std::string chunk =
                    read_bytes(peer, std::min<size_t>(512, text.size() - got.size()));
                if (chunk.empty()) break;
                got += chunk;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        {
            std::optional<SignalStorm> storm;
            if (interrupted) storm.emplace();
            if (!interrupted) fossil_call(kFossilInit);
            fossil_send(text);
            fossil_driver_flush();
        }
        reader.join();
        EXPECT_TRUE(got == text) << "received " << got.size() << " of " << text.size()
                                 << (interrupted ? " under EINTR" : "");
        EXPECT_TRUE(fossil_carrier_on());
    }
}

// stdio over two pipes, in a child whose standard streams are the pipes. The child's
// exit code says which step failed.
int stdio_child(int in, int out, int release) {
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    close(in);
    close(out);
    setenv("TARNHOLM_PORT1", "stdio", 1);
    if (!fossil_driver_caller_on_stdio(0)) return 10;
    if (fossil_call(kFossilInit).ax != kFossilSignature) return 11;
    fossil_send("ready");
    FossilRegs r = fossil_call(kFossilReceive);  // flushes "ready" first
    fossil_send(std::string(1, static_cast<char>(regs_al(r) + 1)));
    fossil_driver_flush();
    // Sleep as the host does: through the driver's own descriptors, so it knows to read
    // after the wake even when the kernel's SIGIO lands a moment after poll returns.
    pollfd pfd[1];
    int n = fossil_driver_poll_fds(pfd, 1);
    poll(pfd, static_cast<nfds_t>(n), 10000);
    if (fossil_carrier_on()) return 12;
    fossil_call(kFossilDtr, 0);  // a pipe hangs up by closing
    char c;
    (void)!read(release, &c, 1);  // stay alive until the parent saw the end
    return 0;
}

// A port whose last read found nothing is read again only once the kernel signals input:
// the caller's next byte, and its hanging up, must still be seen without the door waiting.
TEST_F(DriverTest, InputAndHangUpAfterAnEmptyReadAreSeenWithoutAWait) {
    struct Case {
        const char* name;
        bool socket;
        bool hang_up;
    };
    const Case cases[] = {{"socket, byte", true, false},
                          {"socket, hang-up", true, true},
                          {"pipe, byte", false, false},
                          {"pipe, hang-up", false, true}};
    for (const Case& c : cases) {
        int ends[2];  // [0] the door's, [1] the caller's
        ASSERT_EQ(c.socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : pipe(ends), 0);
        set_port_env(1, "fd:" + std::to_string(ends[0]));
        fossil_call(kFossilInit);
        EXPECT_EQ(fossil_call(kFossilPeek).ax, 0xFFFF) << c.name;
        std::thread caller([&] {
            if (c.hang_up) {
                close(ends[1]);
            } else {
                write_bytes(ends[1], "z");
            }
        });
        caller.join();
        // The signal may land a moment after the caller's write returns; this is a hang guard.
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() < give_up) {
            seen = c.hang_up ? !fossil_carrier_on() : fossil_call(kFossilPeek).ax == 'z';
        }
        EXPECT_TRUE(seen) << c.name;
        fossil_driver_reset();
        if (!c.hang_up) close(ends[1]);
        if (fd_is_open(ends[0])) close(ends[0]);
    }
}

TEST_F(DriverTest, StdioOverAPipePairCarriesTheCallAndHangsUpByClosing) {
    int to_door[2], from_door[2], release[2];
    ASSERT_EQ(pipe(to_door), 0);
    ASSERT_EQ(pipe(from_door), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(to_door[1]);
        close(from_door[0]);
        close(release[1]);
        _exit(stdio_child(to_door[0], from_door[1], release[0]));
    }
    close(to_door[0]);
    close(from_door[1]);
    close(release[0]);
    EXPECT_EQ(read_bytes(from_door[0], 5), "ready");
    write_bytes(to_door[1], "A");
    EXPECT_EQ(read_bytes(from_door[0], 1), "B");
    close(to_door[1]);  // the caller goes
    EXPECT_TRUE(reads_eof(from_door[0]));
    close(release[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(from_door[0]);
}

}  // namespace
