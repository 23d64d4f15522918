/*
 * Sets up loopback TCP connections for the tests and plays the telnet client on them. The two
 * public read methods turn their timeout into a deadline and loop over read_once, which keeps each
 * block in raw_ and passes it byte by byte to feed. There a state machine sorts the stream into
 * plain data and whole commands, and its state outlives a read, so a command may arrive in pieces.
 * The peer answers nothing by itself: a test has to send its replies.
 */
#include "telnet_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "door_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// Stops at 0 because poll takes a negative timeout as waiting without end. Part milliseconds are
// cut off, so 0.6 ms left counts as none.
int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max(0, static_cast<int>(left.count()));
}

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int bound_port(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Binding to port 0 lets the kernel pick a free port, which can be asked for only after the bind.
// The descriptor returned is the caller's to close.
int listen_loopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 1) != 0) {
        abort();
    }
    port = bound_port(fd);
    return fd;
}

}  // namespace

namespace telnet {

// The brace list makes a string of exactly three bytes, so an option code of 0 is kept and does
// not end it.
std::string command(uint8_t verb, uint8_t option) {
    return {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

// Each size goes out as two bytes, high one first: 80 by 24 becomes 0, 80, 0, 24 between the
// opening IAC SB NAWS and the closing IAC SE.
std::string naws(int columns, int rows) {
    std::string sub = {static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kNaws)};
    for (int value : {columns, rows}) {
        sub += static_cast<char>(value >> 8);
        sub += static_cast<char>(value & 0xFF);
    }
    return sub + static_cast<char>(kIac) + static_cast<char>(kSe);
}

// The first four commands agree to the door's four offers. WILL NAWS is the client's own, and the
// window size follows at once without waiting for a reply.
std::string answers_to_the_offer() {
    return command(kDo, kEcho) + command(kDo, kSga) + command(kDo, kBinary) +
           command(kWill, kBinary) + command(kWill, kNaws) + naws(80, 24);
}

}  // namespace telnet

TcpLine::TcpLine() {
    int port = 0;
    int listener = listen_loopback(port);
    // One thread can do both ends: the kernel completes the connection into the listen queue, and
    // the accept then picks it up.
    caller = connect_loopback(port);
    board = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    if (caller < 0 || board < 0) abort();
}

TcpLine::~TcpLine() {
    if (caller >= 0) close(caller);
    if (board >= 0) close(board);
}

int free_loopback_port() {
    int port = 0;
    // The port was free at this moment only; another process may take it before the caller of this
    // function binds it.
    close(listen_loopback(port));
    return port;
}

// The deadline is looked at after an attempt, so a timeout of 0 still tries once. Each attempt
// takes a new socket, since one whose connect failed is not reliably usable again.
int connect_loopback(int port, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    sockaddr_in address = loopback(port);
    for (;;) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        close(fd);
        if (remaining_ms(deadline) == 0) return -1;
        usleep(10000);
    }
}

void set_reset_on_close(int fd) {
    // Lingering for zero seconds makes close send a reset and drop unsent data, instead of ending
    // the connection in order.
    linger option{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
}

bool TelnetPeer::read_until(const std::string& needle, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    bool ended = false;
    // Searches all data since the start, so text that came earlier or was split over two reads is
    // found, even with commands in between.
    while (data_.find(needle) == std::string::npos) {
        if (ended || !read_once(remaining_ms(deadline), ended)) return false;
    }
    return true;
}

bool TelnetPeer::read_to_end(int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    bool ended = false;
    while (!ended) {
        // read_once returns false for a timeout and for the end alike; the flag tells them apart.
        if (!read_once(remaining_ms(deadline), ended) && !ended) return false;
    }
    return true;
}

bool TelnetPeer::read_once(int timeout_ms, bool& ended) {
    pollfd p{fd_, POLLIN, 0};
    int ready = poll(&p, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0) return false;
    char buffer[4096];
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    // Other read errors, such as a reset by the far side, count as the end of the connection too.
    if (n <= 0) {
        ended = true;
        return false;
    }
    raw_.append(buffer, static_cast<size_t>(n));
    for (ssize_t i = 0; i < n; ++i) feed(static_cast<uint8_t>(buffer[i]));
    return true;
}

void TelnetPeer::send(const std::string& bytes) {
    write_all(fd_, bytes);
}

int TelnetPeer::count(const std::string& command) const {
    return static_cast<int>(std::count(commands_.begin(), commands_.end(), command));
}

void TelnetPeer::finish_command(State next) {
    // Stored with its leading IAC, so that count can compare it with what command() builds.
    commands_.push_back(pending_);
    pending_.clear();
    state_ = next;
}

// FFh FBh 01h passes through kIac and kOption and becomes one command; FFh FFh adds a single FFh
// to the data.
void TelnetPeer::feed(uint8_t b) {
    using namespace telnet;
    char c = static_cast<char>(b);
    switch (state_) {
        case State::kData:
            if (b == kIac) {
                pending_ = c;
                state_ = State::kIac;
            } else {
                data_ += c;
            }
            break;
        case State::kIac:
            if (b == kIac) {
                data_ += c;
                pending_.clear();
                state_ = State::kData;
                break;
            }
            pending_ += c;
            // WILL, WONT, DO and DONT are the codes from kWill up and take one option byte. IAC,
            // higher still, was dealt with above.
            if (b >= kWill) {
                state_ = State::kOption;
            } else if (b == kSb) {
                state_ = State::kSub;
            } else {
                finish_command(State::kData);
            }
            break;
        case State::kOption:
            pending_ += c;
            finish_command(State::kData);
            break;
        case State::kSub:
            pending_ += c;
            if (b == kIac) state_ = State::kSubIac;
            break;
        case State::kSubIac:
            pending_ += c;
            // A doubled IAC inside a subnegotiation is a data byte and does not end it. Both bytes
            // stay in the stored command.
            if (b == kIac) {
                state_ = State::kSub;
            } else {
                finish_command(State::kData);  // SE, or a command that ended it without one
            }
            break;
    }
}
