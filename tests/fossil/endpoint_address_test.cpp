/*
 * Runs a table of endpoint strings through parse_endpoint and compares each outcome with its row.
 * Good rows check the parsed parts, including those the form does not use; bad rows check only
 * that parsing fails with a message. A new form needs only a new row.
 */
#include "fossil/endpoint_address.h"

#include <gtest/gtest.h>

namespace {

// Parts a form does not use hold their idle values: an empty path, rate 0, descriptor -1 and port
// 0. When ok is false, the columns after it are filler and are not compared.
struct AddressCase {
    const char* text;
    bool ok;
    EndpointKind kind;
    TelnetMode telnet;
    const char* path;  // serial path or TCP host
    int32_t rate;
    int fd;
    uint16_t port;
};

constexpr EndpointKind S = EndpointKind::kSerial;
constexpr EndpointKind F = EndpointKind::kFd;
constexpr EndpointKind IO = EndpointKind::kStdio;
constexpr EndpointKind T = EndpointKind::kTcp;
// AUTO is expected where the text has no prefix, ON after "telnet:" and OFF after "raw:".
constexpr TelnetMode AUTO = TelnetMode::kAuto;
constexpr TelnetMode ON = TelnetMode::kOn;
constexpr TelnetMode OFF = TelnetMode::kOff;

// The last @ splits off the rate, so "usb-a@b@2400" keeps "usb-a@b" in the path. Brackets are
// stripped from "[::1]", which keeps its colons apart from the one before the port. Ports run from
// 1 to 65535, with 0 and 65536 as the failing neighbours. A rate must be a known one and not just
// a number: 12345 is refused.
const AddressCase kCases[] = {
    {"/dev/ttyS0", true, S, AUTO, "/dev/ttyS0", 0, -1, 0},
    {"/dev/ttyUSB0@115200", true, S, AUTO, "/dev/ttyUSB0", 115200, -1, 0},
    {"/dev/ttyS1@57600", true, S, AUTO, "/dev/ttyS1", 57600, -1, 0},
    {"/dev/serial/by-id/usb-a@b@2400", true, S, AUTO, "/dev/serial/by-id/usb-a@b", 2400, -1, 0},
    {"ttyS0", true, S, AUTO, "ttyS0", 0, -1, 0},
    {"raw:/dev/ttyS0@9600", true, S, OFF, "/dev/ttyS0", 9600, -1, 0},
    {"fd:0", true, F, AUTO, "", 0, 0, 0},
    {"fd:17", true, F, AUTO, "", 0, 17, 0},
    {"telnet:fd:3", true, F, ON, "", 0, 3, 0},
    {"raw:fd:3", true, F, OFF, "", 0, 3, 0},
    {"stdio", true, IO, AUTO, "", 0, -1, 0},
    {"telnet:stdio", true, IO, ON, "", 0, -1, 0},
    {"raw:stdio", true, IO, OFF, "", 0, -1, 0},
    {"tcp:127.0.0.1:2323", true, T, AUTO, "127.0.0.1", 0, -1, 2323},
    {"tcp:localhost:1", true, T, AUTO, "localhost", 0, -1, 1},
    {"tcp:[::1]:65535", true, T, AUTO, "::1", 0, -1, 65535},
    {"telnet:tcp:relay:23", true, T, ON, "relay", 0, -1, 23},
    // Bad forms.
    {"", false, S, AUTO, "", 0, -1, 0},
    {"telnet:", false, S, AUTO, "", 0, -1, 0},
    {"@9600", false, S, AUTO, "", 0, -1, 0},
    {"/dev/ttyS0@", false, S, AUTO, "", 0, -1, 0},
    {"/dev/ttyS0@fast", false, S, AUTO, "", 0, -1, 0},
    {"/dev/ttyS0@12345", false, S, AUTO, "", 0, -1, 0},
    {"/dev/ttyS0@-9600", false, S, AUTO, "", 0, -1, 0},
    {"/dev/ttyS0@99999999999", false, S, AUTO, "", 0, -1, 0},
    {"fd:", false, S, AUTO, "", 0, -1, 0},
    {"fd:abc", false, S, AUTO, "", 0, -1, 0},
    {"fd:3x", false, S, AUTO, "", 0, -1, 0},
    {"fd:-1", false, S, AUTO, "", 0, -1, 0},
    {"fd: 3", false, S, AUTO, "", 0, -1, 0},
    {"tcp:", false, S, AUTO, "", 0, -1, 0},
    {"tcp:127.0.0.1", false, S, AUTO, "", 0, -1, 0},
    {"tcp:127.0.0.1:", false, S, AUTO, "", 0, -1, 0},
    {"tcp::23", false, S, AUTO, "", 0, -1, 0},
    {"tcp:host:0", false, S, AUTO, "", 0, -1, 0},
    {"tcp:host:65536", false, S, AUTO, "", 0, -1, 0},
    {"tcp:host:telnet", false, S, AUTO, "", 0, -1, 0},
};

TEST(EndpointAddress, ParsesEveryFormAndRejectsBadOnes) {
    for (const AddressCase& c : kCases) {
        SCOPED_TRACE(std::string("endpoint \"") + c.text + "\"");
        // New for each row, so nothing carries over from the row before and the idle values are
        // really tested.
        EndpointAddress address;
        std::string error;
        bool ok = parse_endpoint(c.text, address, error);
        // Stops the whole loop at the first wrong verdict, so later rows are not tried; the field
        // checks below carry on after a mismatch.
        ASSERT_EQ(ok, c.ok) << error;
        if (!ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(address.kind, c.kind);
        EXPECT_EQ(address.telnet, c.telnet);
        EXPECT_EQ(address.path, c.path);
        EXPECT_EQ(address.locked_rate, c.rate);
        EXPECT_EQ(address.fd, c.fd);
        EXPECT_EQ(address.tcp_port, c.port);
    }
}

}  // namespace
