// The caller's side of a network call: loopback TCP connections (one end for the door or
// its listener, one for the caller) and TelnetPeer, a caller that reads what the door sends
// through a small telnet decoder. The decoder splits the stream, over any split of the
// reads, into data (IAC IAC becomes one FFh) and the commands and subnegotiations it
// carried, so that a test compares the data byte for byte and counts every command.
// Reads give up after a generous time, as read_until does, so a broken door fails a test
// instead of hanging it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace telnet {

constexpr uint8_t kSe = 240;
constexpr uint8_t kSb = 250;
constexpr uint8_t kWill = 251;
constexpr uint8_t kWont = 252;
constexpr uint8_t kDo = 253;
constexpr uint8_t kDont = 254;
constexpr uint8_t kIac = 255;

constexpr uint8_t kBinary = 0;
constexpr uint8_t kEcho = 1;
constexpr uint8_t kSga = 3;
constexpr uint8_t kTerminalType = 24;
constexpr uint8_t kNaws = 31;

std::string command(uint8_t verb, uint8_t option);  // IAC verb option
std::string naws(int columns, int rows);            // IAC SB NAWS ... IAC SE
// What a client sends when it sees the door's offer: agreement to all four options, and
// its own window size, which the door is free to refuse.
std::string answers_to_the_offer();

}  // namespace telnet

// A connected pair on 127.0.0.1: `board` is the accepted end (the board's copy of the
// caller's connection), `caller` the end that connected.
struct TcpLine {
    int caller = -1;
    int board = -1;
    TcpLine();
    ~TcpLine();
    TcpLine(const TcpLine&) = delete;
    TcpLine& operator=(const TcpLine&) = delete;
};

// A port on 127.0.0.1 that nothing listened on a moment ago.
int free_loopback_port();
// Connects to 127.0.0.1:`port`, trying again until a listener is there or the time runs
// out; -1 then.
int connect_loopback(int port, int timeout_ms = 5000);
// Makes close() on `fd` send a reset instead of an orderly end.
void set_reset_on_close(int fd);

class TelnetPeer {
  public:
    explicit TelnetPeer(int fd) : fd_(fd) {}

    // Reads until the data contains `needle`; false when the time ran out or the
    // connection ended first.
    bool read_until(const std::string& needle, int timeout_ms = 5000);
    // Reads until the connection ends (end of file or a reset); false when it stays open.
    bool read_to_end(int timeout_ms = 5000);
    void send(const std::string& bytes);

    const std::string& data() const { return data_; }
    const std::string& raw() const { return raw_; }
    const std::vector<std::string>& commands() const { return commands_; }
    int count(const std::string& command) const;

  private:
    enum class State { kData, kIac, kOption, kSub, kSubIac };
    // Reads once, waiting at most `timeout_ms`; false when nothing more will come.
    bool read_once(int timeout_ms, bool& ended);
    void feed(uint8_t b);
    void finish_command(State next);

    int fd_;
    State state_ = State::kData;
    std::string raw_;
    std::string data_;
    std::string pending_;  // the command being read, IAC included
    std::vector<std::string> commands_;
};
