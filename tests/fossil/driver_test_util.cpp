/*
 * Puts the driver's interrupt entry and the far end's descriptor behind short calls. The carrier
 * and send helpers go through fossil_call, which builds a new register set each time. The reading
 * helpers poll before they read, so a silent driver fails a test and does not hang it. The fixture
 * resets the driver before and after a test, because its ports are not tied to the fixture's
 * lifetime.
 */
#include "driver_test_util.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {
constexpr int kHangGuardMs = 10000;
}

FossilRegs fossil_call(uint8_t function, uint8_t al, uint16_t port) {
    FossilRegs r{};
    // Function 0x01 with 'A' (0x41) gives AX 0x0141.
    r.ax = static_cast<uint16_t>(function << 8 | al);
    r.dx = port;
    fossil_int14(r);
    return r;
}

bool fossil_carrier_on(uint16_t port) {
    return (regs_al(fossil_call(kFossilStatus, 0, port)) & kFossilCarrierBit) != 0;
}

void fossil_send(const std::string& bytes, uint16_t port) {
    for (char c : bytes) fossil_call(kFossilTransmit, static_cast<uint8_t>(c), port);
}

void set_port_env(int number, const std::string& value) {
    setenv(("TARNHOLM_PORT" + std::to_string(number)).c_str(), value.c_str(), 1);
}

std::string read_bytes(int fd, size_t want) {
    std::string got;
    while (got.size() < want) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, kHangGuardMs) <= 0) break;
        char buf[4096];
        // Never takes more than was asked for; the rest stays for the next read.
        ssize_t n = read(fd, buf, std::min(sizeof buf, want - got.size()));
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

bool reads_eof(int fd) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, kHangGuardMs) <= 0) return false;
    char c;
    return read(fd, &c, 1) <= 0;
}

bool readable_now(int fd) {
    pollfd pfd{fd, POLLIN, 0};
    return poll(&pfd, 1, 0) > 0;
}

void write_bytes(int fd, const std::string& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

bool fd_is_open(int fd) {
    return fcntl(fd, F_GETFD) >= 0;
}

StderrCapture::StderrCapture() {
    FILE* f = tmpfile();
    file_ = dup(fileno(f));
    fclose(f);
    // Pushes out earlier text first, or it would land in the capture.
    fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    dup2(file_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    // Puts standard error back if the test never called text(); after such a call saved_ is -1 and
    // this does nothing.
    text();
}

std::string StderrCapture::text() {
    if (saved_ < 0) return {};
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    std::string out;
    char buf[1024];
    ssize_t n;
    // The duplicates share one file offset, which the writes left at the end.
    lseek(file_, 0, SEEK_SET);
    while ((n = read(file_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(file_);
    return out;
}

void DriverTest::SetUp() {
    fossil_driver_reset();
    fossil_driver_set_modem_lines(nullptr);
    for (int n = 1; n <= 4; ++n) unsetenv(("TARNHOLM_PORT" + std::to_string(n)).c_str());
}

void DriverTest::TearDown() {
    fossil_driver_reset();
    fossil_driver_set_modem_lines(nullptr);
}
