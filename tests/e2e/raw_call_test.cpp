// The built door with a caller on a connection the board left open, and with a port that
// cannot be opened.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "door_process.h"
#include "expected_stream.h"

namespace {

using namespace expected;

// Owns both ends of a connected pair and closes them when the test ends. The board end stays open
// here after the door gets its copy, just as a board would keep it.
struct Caller {
    int caller = -1;  // our side
    int board = -1;   // the side handed to the door, which the board keeps open too
    Caller() {
        int fds[2];
        // Close-on-exec keeps the caller's end out of the started program. A copy of it there
        // would hold the pair connected after the test closes its own, and the door would see no
        // end of file.
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
        caller = fds[0];
        board = fds[1];
    }
    ~Caller() {
        close(caller);
        close(board);
    }
};

DoorLaunch socket_call(const Caller& line, const std::string& dir) {
    DoorLaunch launch;
    launch.arguments = {"/B2400", "/P1"};
    // The 3 must match the descriptor number that the launch maps the board's end to, two lines
    // further on.
    launch.environment = {{"TARNHOLM_PORT1", "fd:3"}};
    launch.descriptors = {{3, line.board}};
    launch.directory = dir;
    return launch;
}

TEST(RawCall, AWholeCallByteForByteLeavesTheConnectionOpen) {
    std::string dir = make_door_directory();
    write_file(dir + "/WELCOME.ANS", kSampleWelcome);
    Caller line;
    DoorProcess door(socket_call(line, dir));
    std::string got;
    ASSERT_TRUE(read_until(line.caller, got, "\x1b[6n"));
    write_all(line.caller, "\x1b[24;1R");
    ASSERT_TRUE(read_until(line.caller, got, "SELECT: "));
    // The x is no selection: the expected stream goes straight from the prompt to the echo of 3,
    // so the door has to drop it silently.
    write_all(line.caller, "x3");
    EXPECT_EQ(door.wait_exit(), 3);
    // The needle is not expected to arrive. The call just collects for 200 ms what was still under
    // way at the exit, as an open connection gives no end of file to wait for.
    read_until(line.caller, got, "never", 200);
    EXPECT_EQ(got, ansi_call_to_the_prompt(kSampleWelcomeSeen) + ansi_selection('3'));
    EXPECT_NE(door.echo().find("TARNHOLM v1.0"), std::string::npos);
    EXPECT_EQ(door.echo().find("\x1b[6n"), std::string::npos);
    // Still connected for the board's next program.
    write_all(line.board, "next");
    std::string next;
    EXPECT_TRUE(read_until(line.caller, next, "next", 1000));
}

TEST(RawCall, QHangsUp) {
    std::string dir = make_door_directory();
    write_file(dir + "/WELCOME.MSG", "plain\n");
    Caller line;
    DoorProcess door(socket_call(line, dir));
    std::string got;
    ASSERT_TRUE(read_until(line.caller, got, "SELECT: "));
    write_all(line.caller, "q");
    EXPECT_EQ(door.wait_exit(), 255);
    // The test still holds the board end, so a door that merely closed its own copy would cause no
    // end of file here.
    EXPECT_TRUE(read_to_end(line.caller, got, 2000)) << "the connection is shut down";
    // DTR low hangs a socket up at once: the modem's hang-up string has nowhere to go.
    EXPECT_EQ(got, plain_call_to_the_prompt("plain\r\n") + "Q\r\nGoodbye!\r\n");
}

TEST(RawCall, ACallerWhoClosesAtTheMenuEndsTheRun) {
    std::string dir = make_door_directory();
    Caller line;
    DoorProcess door(socket_call(line, dir));
    std::string got;
    ASSERT_TRUE(read_until(line.caller, got, "SELECT: "));
    close(line.caller);
    // The destructor closes this field again. With -1 that fails harmlessly, while the old number
    // might by then belong to another descriptor.
    line.caller = -1;
    EXPECT_EQ(door.wait_exit(2000), 255);
}

TEST(RawCall, CallerOnTheStandardStreamsHasNoLocalEcho) {
    for (const char* endpoint : {"stdio", "fd:0"}) {
        SCOPED_TRACE(endpoint);
        std::string dir = make_door_directory();
        write_file(dir + "/WELCOME.MSG", "plain\n");
        Caller line;
        DoorLaunch launch = socket_call(line, dir);
        launch.environment = {{"TARNHOLM_PORT1", endpoint}};
        // Drops the mapping to descriptor 3, so the door gets the connection as standard input and
        // output alone.
        launch.descriptors.clear();
        launch.stdin_fd = line.board;
        launch.stdout_fd = line.board;
        DoorProcess door(launch);
        std::string got;
        ASSERT_TRUE(read_until(line.caller, got, "SELECT: "));
        write_all(line.caller, "7");
        EXPECT_EQ(door.wait_exit(), 7);
        read_until(line.caller, got, "never", 200);
        // An echo on standard output would land in the caller's own stream, so the exact
        // comparison also proves there was none.
        EXPECT_EQ(got, plain_call_to_the_prompt("plain\r\n") + "7\r\nLoading selection 7...\r\n");
    }
}

TEST(RawCall, PortThatCannotBeOpened) {
    struct FailCase {
        std::string endpoint;
        const char* reason;
    };
    // A missing path, files that open but are no terminal, descriptors that are not open, and a
    // refused connection. The last case needs loopback port 1 to have no listener.
    const FailCase cases[] = {
        {"/nonexistent/ttyS9", "No such file"},      {"/dev/null", "not a terminal"},
        {"WELCOME.MSG", "not a terminal"},  // a file in the door's own directory
        {"/dev/null@57600", "not a terminal"},       {"fd:57", "descriptor 57 is not open"},
        {"telnet:fd:9", "descriptor 9 is not open"}, {"tcp:127.0.0.1:1", "refused"},
    };
    for (const FailCase& c : cases) {
        DoorLaunch launch;
        launch.arguments = {"/B2400", "/P1"};
        launch.environment = {{"TARNHOLM_PORT1", c.endpoint}};
        launch.directory = make_door_directory();
        DoorProcess door(launch);
        EXPECT_EQ(door.wait_exit(), 255) << c.endpoint;
        // The screen text is compared whole, so the port and the reason may appear only in the
        // error output checked next.
        EXPECT_EQ(door.echo(), "ERROR: Fossil initialization.\a\n") << c.endpoint;
        std::string errors = door.errors();
        EXPECT_NE(errors.find("port 1 (TARNHOLM_PORT1=" + c.endpoint + ")"), std::string::npos)
            << errors;
        EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
    }
}

}  // namespace
