// Ports that cannot be opened, ports beyond the table and functions we do not know: the
// door gets a failed 04h (and the sysop one line on standard error) or a line without
// carrier, never a crash or a hang.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "driver_test_util.h"

namespace {

// A loopback port with nobody listening: bound once, then closed.
uint16_t refused_port() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address leaves sin_port at 0, so bind lets the system pick a free port;
    // getsockname then reads back which one it was. Nothing calls listen, so a later connection to
    // that port is refused.
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// One bad endpoint: `endpoint` is both the value put in the variable and text the error line must
// quote back.
struct FailCase {
    std::string endpoint;
    std::string reason;  // part of the line on standard error
};

TEST_F(DriverTest, InitFailsWithOneLineNamingPortEndpointAndReason) {
    const FailCase cases[] = {
        {"/nonexistent/ttyS9", "cannot open: No such file or directory"},
        {"/dev/null", "not a terminal"},
        {"fd:987", "descriptor 987 is not open: Bad file descriptor"},
        {"fd:abc", "bad endpoint"},
        {"tcp:127.0.0.1", "bad endpoint"},
        {"tcp:127.0.0.1:" + std::to_string(refused_port()), "Connection refused"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.endpoint);
        // Every case reuses port 2, so the driver is reset before the variable changes, and no
        // case depends on the one before it.
        fossil_driver_reset();
        set_port_env(2, c.endpoint);
        StderrCapture err;
        // Driver calls count ports from 0 while the variables and messages count from 1: port 1
        // here is TARNHOLM_PORT2.
        FossilRegs r = fossil_call(kFossilInit, 0, 1);
        std::string text = err.text();
        EXPECT_NE(r.ax, kFossilSignature);
        // rfind with position 0 can match only at the start, so this checks a prefix; a warning
        // printed ahead of it would fail the test.
        EXPECT_EQ(text.rfind("tarnholm: port 2 (TARNHOLM_PORT2=" + c.endpoint + "): ", 0), 0u)
            << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        // The text was taken before this call, so the newline count covers the init alone.
        EXPECT_FALSE(fossil_carrier_on(1));
    }
}

TEST_F(DriverTest, UnsetVariableMeansTheMatchingSerialPort) {
    StderrCapture err;
    FossilRegs r = fossil_call(kFossilInit, 0, 3);
    std::string text = err.text();
    // A machine where this port opens has no error line to compare, so the test is skipped, not
    // failed.
    if (r.ax == kFossilSignature) GTEST_SKIP() << "this machine has /dev/ttyS3";
    EXPECT_EQ(text.rfind("tarnholm: port 4 (/dev/ttyS3, TARNHOLM_PORT4 not set): ", 0), 0u) << text;
}

// There is no init here: the carrier check is the first use of the port, and one line must cover
// every call that follows.
TEST_F(DriverTest, APortThatCannotOpenHasNoCarrierAndIsReportedOnce) {
    set_port_env(1, "fd:987");
    StderrCapture err;
    EXPECT_FALSE(fossil_carrier_on());
    EXPECT_EQ(fossil_call(kFossilPeek).ax, 0xFFFF);
    fossil_send("discarded");
    fossil_driver_flush();
    EXPECT_EQ(regs_al(fossil_call(kFossilReceive)), 0);  // returns, does not wait
    fossil_call(kFossilDtr, 1);
    fossil_call(kFossilDtr, 0);
    std::string text = err.text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_FALSE(fossil_driver_any_port_open());
}

TEST_F(DriverTest, PortsBeyondTheTableHaveNoCarrier) {
    for (uint16_t port : {32, 255, 0xFFFF}) {
        SCOPED_TRACE(port);
        StderrCapture err;
        EXPECT_NE(fossil_call(kFossilInit, 0, port).ax, kFossilSignature);
        EXPECT_FALSE(fossil_carrier_on(port));
        EXPECT_EQ(fossil_call(kFossilPeek, 0, port).ax, 0xFFFF);
        fossil_send("x", port);
        EXPECT_EQ(regs_al(fossil_call(kFossilReceive, 0, port)), 0);
        // These results are not compared; the loop only requires that each call returns.
        for (uint8_t f : {kFossilSetRate, kFossilDtr, kFossilPurgeInput, kFossilPurgeOutput,
                          kFossilFlowControl, kFossilDeinit}) {
            fossil_call(f, 0, port);
        }
        EXPECT_NE(err.text().find("no such port"), std::string::npos);
    }
}

TEST_F(DriverTest, UnknownFunctionsLeaveTheRegistersAlone) {
    for (uint8_t f : {0x07, 0x0B, 0x1B, 0x7E, 0xFF}) {
        // The function goes in the high byte of ax and a marker in the low byte, so 07h gives
        // 0742h. The differing non-zero values make a cleared or swapped register show.
        FossilRegs r{static_cast<uint16_t>(f << 8 | 0x42), 0x1234, 0x5678, 0, 0x9ABC, 0xDEF0};
        FossilRegs before = r;
        fossil_int14(r);
        EXPECT_EQ(r.ax, before.ax) << int(f);
        EXPECT_EQ(r.bx, before.bx);
        EXPECT_EQ(r.cx, before.cx);
        EXPECT_EQ(r.si, before.si);
        EXPECT_EQ(r.di, before.di);
    }
}

TEST_F(DriverTest, CallerOnStdioReadsOnlyTheEnvironment) {
    struct Case {
        const char* value;  // nullptr: unset
        bool stdio;
    };
    // A telnet: or raw: prefix does not change the answer, and descriptors 0 and 1 count as stdio
    // while 3 does not; a rate suffix, as in stdio@9600, makes it false.
    const Case cases[] = {{"stdio", true},     {"telnet:stdio", true}, {"raw:stdio", true},
                          {"fd:0", true},      {"telnet:fd:1", true},  {"fd:3", false},
                          {"/dev/tty", false}, {"stdio@9600", false},  {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value) {
            set_port_env(1, c.value);
        } else {
            unsetenv("TARNHOLM_PORT1");
        }
        EXPECT_EQ(fossil_driver_caller_on_stdio(0), c.stdio);
        // Asking the question must not open the port as a side effect.
        EXPECT_FALSE(fossil_driver_any_port_open());
    }
}

}  // namespace
