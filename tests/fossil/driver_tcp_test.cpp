// TCP on the loopback: an inherited TCP socket gets the telnet rules, a connection to the
// board's relay (tcp:HOST:PORT) is raw unless told otherwise, and a caller who resets the
// connection in the middle of a long transmit is a carrier loss, not a hang.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "driver_test_util.h"
#include "fossil/telnet.h"

namespace {

// 255 opens a telnet command, so a 255 that is data has to be sent twice.
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WILL = 251, ECHO_OPT = 1, NAWS = 31;

std::string bytes(std::initializer_list<uint8_t> list) {
    return std::string(list.begin(), list.end());
}

// Listens on the loopback and holds up to three descriptors, with -1 for those a test does not
// use. The door either inherits `served` or dials the listener itself, in which case `served` is
// the far end.
class TcpTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // The port stays zero, so the kernel picks a free one and getsockname below learns which.
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(listen(listener, 4), 0);
        socklen_t len = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    void TearDown() override {
        // Has to run before the loop: the driver closes its descriptors here, and fd_is_open then
        // skips them.
        DriverTest::TearDown();
        // A descriptor handed to the driver as fd:N is the driver's to close.
        for (int fd : {listener, client, served}) {
            if (fd >= 0 && fd_is_open(fd)) close(fd);
        }
    }
    // A caller connected to us: `served` is what a board would hand the door as fd:N.
    void connect_caller() {
        client = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        // The kernel completes the connection from the listen queue, so one thread can connect
        // first and accept afterwards.
        ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        served = accept(listener, nullptr, nullptr);
        ASSERT_GE(served, 0);
    }
    // A fresh codec produces the opening bytes the driver is expected to send, so the tests follow
    // the codec and not a fixed list.
    std::string offer() {
        uint8_t buf[64];
        TelnetCodec codec;
        size_t n = codec.offer(buf, sizeof buf);
        return std::string(reinterpret_cast<char*>(buf), n);
    }
    int listener = -1, client = -1, served = -1;
    uint16_t port = 0;
};

TEST_F(TcpTest, InheritedTcpSocketGetsTheTelnetOfferAndFfDoubling) {
    connect_caller();
    set_port_env(1, "fd:" + std::to_string(served));
    ASSERT_EQ(fossil_call(kFossilInit).ax, kFossilSignature);
    // The literal is split because a hex escape takes every hex digit that follows, and "\xFFb"
    // would be read as one character.
    fossil_send(
        "a\xFF"
        "b");
    fossil_driver_flush();
    std::string expected = offer() +
                           "a\xFF\xFF"
                           "b";
    EXPECT_EQ(read_bytes(client, expected.size()), expected);
}

TEST_F(TcpTest, ReceivedNegotiationGoesThroughTheCodecAndItsRepliesGoOut) {
    connect_caller();
    set_port_env(1, "fd:" + std::to_string(served));
    ASSERT_EQ(fossil_call(kFossilInit).ax, kFossilSignature);
    fossil_driver_flush();
    // Drains the opening offer, so that the later read sees only the replies.
    read_bytes(client, offer().size());

    // By telnet's rules these ten bytes carry three of data: 'h', a single 255 from the doubled
    // pair, and 'i'.
    std::string input = bytes({IAC, DO, ECHO_OPT, 'h', IAC, WILL, NAWS, IAC, IAC, 'i'});
    TelnetCodec reference;
    uint8_t scratch[64], data[64];
    // The reference makes its offer first, as the driver's codec did, so that both answer from the
    // same state.
    reference.offer(scratch, sizeof scratch);
    size_t n =
        reference.receive(reinterpret_cast<const uint8_t*>(input.data()), input.size(), data);
    std::string want_data(reinterpret_cast<char*>(data), n);
    std::string want_reply(reinterpret_cast<const char*>(reference.reply_data()),
                           reference.reply_size());

    write_bytes(client, input);
    std::string got;
    // Receives exactly as many bytes as are expected, since one call more would wait for the
    // caller.
    for (size_t i = 0; i < want_data.size(); ++i) {
        got += static_cast<char>(regs_al(fossil_call(kFossilReceive)));
    }
    EXPECT_EQ(got, want_data);
    EXPECT_EQ(fossil_call(kFossilPeek).ax, 0xFFFF);
    fossil_driver_flush();
    EXPECT_EQ(read_bytes(client, want_reply.size()), want_reply);
}

// The probe purges the door's output right after reading the caller's answer, which
// often arrives together with the client's negotiation.
TEST_F(TcpTest, PurgingOutputKeepsTheRepliesToNegotiation) {
    connect_caller();
    set_port_env(1, "fd:" + std::to_string(served));
    ASSERT_EQ(fossil_call(kFossilInit).ax, kFossilSignature);
    fossil_driver_flush();
    read_bytes(client, offer().size());
    write_bytes(client, bytes({IAC, WILL, NAWS, 'k'}));
    // The negotiation stands ahead of the 'k', so once 'k' is received the driver has already been
    // through it and owes a reply when the purge comes.
    EXPECT_EQ(regs_al(fossil_call(kFossilReceive)), 'k');
    fossil_send("purged");
    fossil_call(kFossilPurgeOutput);
    fossil_send("sent");
    fossil_driver_flush();
    // Seven bytes are the three of the refusal and the four of "sent"; any of "purged" would push
    // them out of place.
    EXPECT_EQ(read_bytes(client, 7), bytes({IAC, DONT, NAWS}) + "sent");
}

TEST_F(TcpTest, RawPrefixTurnsTheTelnetRulesOff) {
    connect_caller();
    set_port_env(1, "raw:fd:" + std::to_string(served));
    ASSERT_EQ(fossil_call(kFossilInit).ax, kFossilSignature);
    fossil_send("\xFF");
    fossil_driver_flush();
    EXPECT_EQ(read_bytes(client, 1), "\xFF");
    // A telnet command also begins with 255, so the read above cannot tell data from an offer.
    // That nothing follows rules out both an offer and a doubled byte.
    EXPECT_FALSE(readable_now(client));
}

// A Unix socket pair is not TCP, so the prefix alone brings the offer here.
TEST_F(TcpTest, TelnetPrefixTurnsThemOnForAnyStream) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    set_port_env(1, "telnet:fd:" + std::to_string(sv[0]));
    ASSERT_EQ(fossil_call(kFossilInit).ax, kFossilSignature);
    fossil_driver_flush();
    EXPECT_EQ(read_bytes(sv[1], offer().size()), offer());
    // The driver owns sv[0] and closes it here; only the caller's end is left to the test.
    fossil_driver_reset();
    close(sv[1]);
}

TEST_F(TcpTest, RelayConnectionIsRawByDefault) {
    set_port_env(1, "tcp:127.0.0.1:" + std::to_string(port));
    ASSERT_EQ(fossil_call(kFossilInit).ax, kFossilSignature);
    // Init has already connected by now, and the connection waits in the listen queue until it is
    // accepted.
    served = accept(listener, nullptr, nullptr);
    ASSERT_GE(served, 0);
    fossil_send("\xFFhi");
    fossil_driver_flush();
    EXPECT_EQ(read_bytes(served, 3), "\xFFhi");
    write_bytes(served, "1");
    EXPECT_EQ(regs_al(fossil_call(kFossilReceive)), '1');
    EXPECT_FALSE(readable_now(served));  // no telnet offer came with the start-up
}

TEST_F(TcpTest, ResetPeerMidTransmitIsCarrierLossNotAHang) {
    connect_caller();
    // With small buffers the kernel cannot hold the two million bytes sent below, so the door is
    // still transmitting when the caller goes.
    int small = 4096;
    setsockopt(served, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(client, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    set_port_env(1, "raw:fd:" + std::to_string(served));
    ASSERT_EQ(fossil_call(kFossilInit).ax, kFossilSignature);
    std::thread caller([this] {
        read_bytes(client, 1000);  // the transmit is under way
        // Lingering for zero seconds makes close send a reset and discard unsent data, where a
        // plain close would normally end the stream in order.
        linger hard{1, 0};
        setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close(client);
        // TearDown reads this after the join, and -1 keeps it from closing the number again.
        client = -1;
    });
    fossil_send(std::string(2000000, 'x'));
    fossil_driver_flush();
    caller.join();
    EXPECT_FALSE(fossil_carrier_on());
}

}  // namespace
