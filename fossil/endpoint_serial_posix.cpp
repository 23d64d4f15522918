// Terminal lines: a serial port opened by path, or a terminal the board left open
// (fd:N or stdio on a pseudo-terminal). Raw 8N1, CLOCAL so that opening and I/O never wait
// for DCD, HUPCL off so that closing never drops DTR. Carrier is DCD where the line has
// modem lines; a pseudo-terminal has none and has carrier while it stays open.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fossil/endpoint_posix.h"
#include "fossil/modem_lines.h"

namespace {

struct SpeedRow {
    int32_t rate;
    speed_t speed;
};

constexpr SpeedRow kSpeeds[] = {
    {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},   {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600}, {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Function 00h: bits 7-5 of the code name the rate, 000 and 001 wrapping past 9600.
constexpr int32_t kCodeRates[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

bool speed_for(int32_t rate, speed_t& speed) {
    for (const SpeedRow& row : kSpeeds) {
        if (row.rate == rate) {
            speed = row.speed;
            return true;
        }
    }
    return false;
}

void make_raw(termios& t) {
    cfmakeraw(&t);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_cflag &= ~HUPCL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

class TerminalEndpoint : public Endpoint {
  public:
    TerminalEndpoint(int rfd, int wfd, ModemLines& modem) : Endpoint(rfd, wfd), modem_(modem) {}

    // An inherited terminal: its settings and flags go back as they were on release.
    void adopt(const termios& saved, int rflags, int wflags, bool owned) {
        adopted_ = true;
        owned_ = owned;
        saved_ = saved;
        rflags_ = rflags;
        wflags_ = wflags;
    }
    void lock_rate() { rate_locked_ = true; }

    bool carrier() override {
        unsigned flags = 0;
        int err = modem_.get(rfd_, &flags);
        if (err == 0) return (flags & kModemDcd) != 0;
        return err != EIO;
    }

    void set_rate_code(uint8_t code) override {
        speed_t speed;
        termios t;
        if (rate_locked_ || !speed_for(kCodeRates[code >> 5], speed)) return;
        if (tcgetattr(rfd_, &t) < 0) return;
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        tcsetattr(rfd_, TCSANOW, &t);
    }

    void set_flow(uint8_t bits) override {
        termios t;
        if (tcgetattr(rfd_, &t) < 0) return;
        t.c_iflag &= ~(IXON | IXOFF);
        t.c_cflag &= ~CRTSCTS;
        if (bits & 0x01) t.c_iflag |= IXON;
        if (bits & 0x02) t.c_cflag |= CRTSCTS;
        if (bits & 0x08) t.c_iflag |= IXOFF;
        tcsetattr(rfd_, TCSANOW, &t);
    }

    void purge_output() override { tcflush(wfd_, TCOFLUSH); }
    void purge_input() override { tcflush(rfd_, TCIFLUSH); }
    void raise_dtr() override { modem_.raise(rfd_, kModemDtr); }

    bool lower_dtr() override {
        if (modem_.lower(rfd_, kModemDtr) == 0) return true;  // the modem drops DCD
        // No DTR to drop: letting go of the line is the nearest thing to hanging up.
        release();
        if (!owned_) {
            endpoint_close_fd(rfd_);
            endpoint_close_fd(wfd_);
        }
        return false;
    }

    void release() override {
        if (adopted_) {
            saved_.c_cflag &= ~HUPCL;
            tcsetattr(rfd_, TCSANOW, &saved_);
            // Output first: on a shared description the input side holds the original.
            endpoint_restore_flags(wfd_, wflags_);
            endpoint_restore_flags(rfd_, rflags_);
        }
        if (owned_) {
            close(rfd_);
            if (wfd_ != rfd_) close(wfd_);
        }
    }

  private:
    ModemLines& modem_;
    bool adopted_ = false;
    bool owned_ = true;
    bool rate_locked_ = false;
    termios saved_{};
    int rflags_ = -1;
    int wflags_ = -1;
};

OpenedEndpoint failed(const char* what, int err) {
    OpenedEndpoint result;
    result.reason = std::string(what) + ": " + strerror(err);
    return result;
}

}  // namespace

OpenedEndpoint open_serial_path(const EndpointAddress& address, ModemLines& modem) {
    int fd = open(address.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failed("cannot open", errno);
    termios t;
    if (!isatty(fd) || tcgetattr(fd, &t) < 0) {
        close(fd);
        OpenedEndpoint result;
        result.reason = "cannot open: not a terminal (a serial line is needed)";
        return result;
    }
    make_raw(t);
    speed_t speed;
    if (address.locked_rate != 0 && speed_for(address.locked_rate, speed)) {
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    }
    if (tcsetattr(fd, TCSANOW, &t) < 0) {
        int err = errno;
        close(fd);
        return failed("cannot set up the line", err);
    }
    auto line = std::make_unique<TerminalEndpoint>(fd, fd, modem);
    if (address.locked_rate != 0) line->lock_rate();
    OpenedEndpoint result;
    result.endpoint = std::move(line);
    return result;
}

OpenedEndpoint adopt_terminal(int rfd, int wfd, ModemLines& modem) {
    termios saved;
    if (tcgetattr(rfd, &saved) < 0) return failed("cannot read the terminal settings", errno);
    termios t = saved;
    make_raw(t);
    cfsetispeed(&t, cfgetispeed(&saved));
    cfsetospeed(&t, cfgetospeed(&saved));
    if (tcsetattr(rfd, TCSANOW, &t) < 0) return failed("cannot set up the terminal", errno);
    int rflags = endpoint_make_nonblocking(rfd);
    int wflags = wfd == rfd ? rflags : endpoint_make_nonblocking(wfd);
    auto line = std::make_unique<TerminalEndpoint>(rfd, wfd, modem);
    // The board set up the line it hands us; the caller's rate is not ours to change.
    line->lock_rate();
    line->adopt(saved, rflags, wflags, rfd > STDERR_FILENO);
    OpenedEndpoint result;
    result.endpoint = std::move(line);
    return result;
}
