// Helpers for driving the Linux FOSSIL driver through its interrupt entry from a test:
// register calls, a port bound to a descriptor through the environment, the far end's
// reads with a generous hang guard, and standard error caught during a call.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fossil/driver.h"
#include "fossil/driver_posix.h"

FossilRegs fossil_call(uint8_t function, uint8_t al = 0, uint16_t port = 0);
bool fossil_carrier_on(uint16_t port = 0);                      // 03h AL bit 7
void fossil_send(const std::string& bytes, uint16_t port = 0);  // 01h per byte

void set_port_env(int number, const std::string& value);  // TARNHOLM_PORT<number>

// Reads from `fd` until `want` bytes came or the far side stopped sending for the hang
// guard's length; returns what came.
std::string read_bytes(int fd, size_t want);
// True when `fd` reads end of file (or a reset) within the hang guard.
bool reads_eof(int fd);
// True when something (data or end of file) is readable on `fd` right now.
bool readable_now(int fd);
void write_bytes(int fd, const std::string& bytes);
bool fd_is_open(int fd);

// Collects what the driver writes to standard error while alive.
class StderrCapture {
  public:
    StderrCapture();
    ~StderrCapture();
    std::string text();  // stops capturing

  private:
    int saved_ = -1;
    int file_ = -1;
};

// Each test starts from closed ports, an empty environment for ports 1 to 4 and the
// real modem lines.
class DriverTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};
