// Serial lines, played by pseudo-terminals: the driver opens the slave by path. Without
// modem lines (the real ioctls fail on a pty) carrier means "still open"; with the fake
// modem lines carrier is DCD and DTR is recorded. Settings are read back from the slave.
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "driver_test_util.h"
#include "fake_modem_lines.h"

namespace {

// The test keeps both ends of the terminal: the master plays the caller, and the slave descriptor
// stays open beside the one the driver opens by path. Settings belong to the terminal and not to a
// descriptor, so line() sees what the driver set.
class PtyTest : public DriverTest {
  protected:
    void SetUp() override {
        // Comes first because the base clears TARNHOLM_PORT1 to 4 and would wipe the value set
        // below.
        DriverTest::SetUp();
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        path = ttyname(slave);
        // The environment numbers ports from 1 and DX from 0, so this is the port fossil_call
        // reaches by default.
        set_port_env(1, path);
    }
    void TearDown() override {
        // The driver lets go of the port before the terminal's own descriptors close.
        DriverTest::TearDown();
        close(slave);
        if (master >= 0) close(master);
    }
    termios line() {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
    int master = -1, slave = -1;
    std::string path;
};

TEST_F(PtyTest, OpensRaw8N1WithHupclOffAndClocalOn) {
    termios t = line();
    // Start from the opposite of what is expected, so that the checks below cannot pass on the
    // terminal's defaults.
    t.c_cflag |= HUPCL;
    t.c_lflag |= ICANON | ECHO;
    tcsetattr(slave, TCSANOW, &t);
    ASSERT_EQ(fossil_call(kFossilInit).ax, kFossilSignature);
    t = line();
    EXPECT_EQ(t.c_cflag & HUPCL, 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_NE(t.c_cflag & CREAD, 0u);
    // CSIZE covers more than one bit, so the whole field is compared with CS8.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
}

TEST_F(PtyTest, WithoutModemLinesCarrierLastsWhileTheLineIsOpen) {
    ASSERT_EQ(fossil_call(kFossilInit).ax, kFossilSignature);
    EXPECT_TRUE(fossil_carrier_on());
    write_bytes(master, "k");
    EXPECT_EQ(regs_al(fossil_call(kFossilReceive)), 'k');
    fossil_send("ok");
    fossil_driver_flush();
    EXPECT_EQ(read_bytes(master, 2), "ok");
    close(master);
    // Keeps TearDown from closing the same number a second time.
    master = -1;
    EXPECT_FALSE(fossil_carrier_on());
    fossil_send("gone");
    fossil_driver_flush();  // EIO: dropped, no hang
    EXPECT_FALSE(fossil_carrier_on());
}

TEST_F(PtyTest, CarrierIsDcdAndDtrFollowsInitAndFunction06) {
    FakeModemLines modem;
    // Installed before the first call, since initialising already moves DTR.
    fossil_driver_set_modem_lines(&modem);
    ASSERT_EQ(fossil_call(kFossilInit).ax, kFossilSignature);
    EXPECT_EQ(modem.dtr_log, "+");  // initialising raises DTR
    EXPECT_TRUE(fossil_carrier_on());
    // The terminal itself stays open here, so only the DCD bit can account for the lost carrier.
    modem.lines &= ~kModemDcd;
    EXPECT_FALSE(fossil_carrier_on());
    modem.lines |= kModemDcd;
    EXPECT_TRUE(fossil_carrier_on());
    fossil_call(kFossilDtr, 1);
    fossil_call(kFossilDtr, 0);
    // One mark from initialising, then one for each call: raising DTR is recorded even when it is
    // already up.
    EXPECT_EQ(modem.dtr_log, "++-");
    fossil_call(kFossilDeinit);
    EXPECT_EQ(modem.dtr_log, "++-");  // de-initialising never touches DTR
    EXPECT_EQ(line().c_cflag & HUPCL, 0u);
}

TEST_F(PtyTest, Function00SetsTheRateItsCodeNames) {
    struct RateCase {
        uint8_t code;
        speed_t speed;
    };
    // The top three bits of the code choose the rate and the low five are the same in each row:
    // 0x43 >> 5 is 2 for 300, 0xE3 >> 5 is 7 for 9600, and 0 and 1 stand for 19200 and 38400.
    const RateCase cases[] = {{0x43, B300},  {0x63, B600},  {0x83, B1200},  {0xA3, B2400},
                              {0xC3, B4800}, {0xE3, B9600}, {0x03, B19200}, {0x23, B38400}};
    ASSERT_EQ(fossil_call(kFossilInit).ax, kFossilSignature);
    for (const RateCase& c : cases) {
        SCOPED_TRACE(int(c.code));
        fossil_call(kFossilSetRate, c.code);
        termios t = line();
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
    }
}

TEST_F(PtyTest, RateLockedByTheEndpointIgnoresFunction00) {
    for (const auto& [suffix, speed] : {std::pair{"@57600", B57600}, {"@115200", B115200}}) {
        SCOPED_TRACE(suffix);
        // The port is still open from the pass before; closing it makes the next init open it with
        // the new suffix.
        fossil_driver_reset();
        set_port_env(1, path + suffix);
        ASSERT_EQ(fossil_call(kFossilInit).ax, kFossilSignature);
        termios t = line();
        EXPECT_EQ(cfgetospeed(&t), speed);
        // This code asks for 300, which differs from both locked rates, so a change would show.
        fossil_call(kFossilSetRate, 0x43);
        t = line();
        EXPECT_EQ(cfgetospeed(&t), speed);
    }
}

TEST_F(PtyTest, Function0FSetsTheFlowControlBits) {
    struct FlowCase {
        uint8_t bits;
        bool ixon, crtscts, ixoff;
    };
    // Bit 0 is IXON, bit 1 CRTSCTS and bit 3 IXOFF; 0x0A is 8 + 2, so it sets the last two. The
    // port stays open between rows, so each call must also clear what the one before had set: 0xF0
    // holds none of the three bits and turns off all that 0xFB turned on.
    const FlowCase cases[] = {{0x00, false, false, false}, {0x01, true, false, false},
                              {0x02, false, true, false},  {0x08, false, false, true},
                              {0x0A, false, true, true},   {0xFB, true, true, true},
                              {0xF0, false, false, false}};
    ASSERT_EQ(fossil_call(kFossilInit).ax, kFossilSignature);
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(int(c.bits));
        fossil_call(kFossilFlowControl, c.bits);
        termios t = line();
        EXPECT_EQ((t.c_iflag & IXON) != 0, c.ixon);
        EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.crtscts);
        EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.ixoff);
    }
}

TEST_F(PtyTest, PurgeInputDropsWhatTheLineHolds) {
    ASSERT_EQ(fossil_call(kFossilInit).ax, kFossilSignature);
    write_bytes(master, "old");
    // Peeking takes nothing, so all three bytes are still pending when the purge comes.
    EXPECT_EQ(fossil_call(kFossilPeek).ax, 'o');
    fossil_call(kFossilPurgeInput);
    EXPECT_EQ(fossil_call(kFossilPeek).ax, 0xFFFF);
    write_bytes(master, "n");
    EXPECT_EQ(regs_al(fossil_call(kFossilReceive)), 'n');
}

TEST_F(DriverTest, InheritedTerminalIsRawWhileOursAndRestoredAfter) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // Plays the board's own copy. The driver closes the descriptor it was given, so the settings
    // after de-initialising can only be read through this one.
    int board = dup(slave);
    termios before{};
    tcgetattr(slave, &before);
    // Without line mode at the start, the check after the call would prove nothing about
    // restoring.
    ASSERT_NE(before.c_lflag & ICANON, 0u);
    set_port_env(1, "fd:" + std::to_string(slave));
    ASSERT_EQ(fossil_call(kFossilInit).ax, kFossilSignature);
    termios during{};
    tcgetattr(board, &during);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    write_bytes(master, "x");  // no line discipline: arrives at once
    EXPECT_EQ(regs_al(fossil_call(kFossilReceive)), 'x');
    fossil_call(kFossilDeinit);
    termios after{};
    tcgetattr(board, &after);
    EXPECT_NE(after.c_lflag & ICANON, 0u);
    EXPECT_EQ(after.c_cflag & HUPCL, 0u);
    close(board);
    close(master);
}

}  // namespace
