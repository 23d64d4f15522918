// What all endpoints share: moving bytes without blocking, letting go of descriptors, and
// the choice of endpoint for a parsed address.
#include "fossil/endpoint_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

std::atomic<unsigned> g_input_signals{0};

void note_input(int) {
    g_input_signals.fetch_add(1, std::memory_order_relaxed);
}

// SA_RESTART: a signal in the middle of a read or write of ours must not end it. The
// mask comes from whoever started us, so SIGIO is let through explicitly.
bool catch_sigio() {
    static bool caught = false;
    if (caught) return true;
    struct sigaction action = {};
    action.sa_handler = note_input;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigset_t io;
    sigemptyset(&io);
    sigaddset(&io, SIGIO);
    caught =
        sigaction(SIGIO, &action, nullptr) == 0 && pthread_sigmask(SIG_UNBLOCK, &io, nullptr) == 0;
    return caught;
}

}  // namespace

ssize_t Endpoint::read_some(uint8_t* buf, size_t n) {
    for (;;) {
        ssize_t got = read(rfd_, buf, n);
        if (got > 0) return got;
        if (got == 0) return -1;  // end of file: the caller hung up
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

ssize_t Endpoint::write_some(const uint8_t* buf, size_t n) {
    for (;;) {
        ssize_t put = socket_ ? send(wfd_, buf, n, MSG_NOSIGNAL) : write(wfd_, buf, n);
        if (put > 0) return put;
        if (put < 0 && errno == EINTR) continue;
        if (put == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;  // EPIPE, ECONNRESET, EIO: the caller is gone
    }
}

void endpoint_close_fd(int fd) {
    if (fd > STDERR_FILENO) {
        close(fd);
        return;
    }
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    dup2(null, fd);
    close(null);
}

void endpoint_restore_flags(int fd, int flags) {
    if (flags >= 0) fcntl(fd, F_SETFL, flags);
}

int endpoint_make_nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    return flags;
}

// The owner is left as set when we let go: with O_ASYNC off again it has no effect.
bool endpoint_signal_input(int fd) {
    if (!catch_sigio()) return false;
    f_owner_ex owner{F_OWNER_TID, gettid()};
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETOWN_EX, &owner) == 0 &&
           fcntl(fd, F_SETFL, flags | O_ASYNC) == 0;
}

unsigned endpoint_input_signals() {
    return g_input_signals.load(std::memory_order_relaxed);
}

namespace {

OpenedEndpoint failed(std::string reason) {
    OpenedEndpoint result;
    result.reason = std::move(reason);
    return result;
}

OpenedEndpoint open_inherited(int fd, ModemLines& modem) {
    if (fcntl(fd, F_GETFD) < 0) {
        return failed("descriptor " + std::to_string(fd) + " is not open: " + strerror(errno));
    }
    if (isatty(fd)) return adopt_terminal(fd, fd, modem);
    return adopt_stream(fd, fd, true);
}

OpenedEndpoint open_stdio(ModemLines& modem) {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
        if (fcntl(fd, F_GETFD) < 0) {
            return failed(std::string(fd == STDIN_FILENO ? "standard input" : "standard output") +
                          " is not open: " + strerror(errno));
        }
    }
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        return adopt_terminal(STDIN_FILENO, STDOUT_FILENO, modem);
    }
    return adopt_stream(STDIN_FILENO, STDOUT_FILENO, false);
}

}  // namespace

OpenedEndpoint open_endpoint(const EndpointAddress& address, ModemLines& modem) {
    switch (address.kind) {
        case EndpointKind::kSerial:
            return open_serial_path(address, modem);
        case EndpointKind::kFd:
            return open_inherited(address.fd, modem);
        case EndpointKind::kStdio:
            return open_stdio(modem);
        case EndpointKind::kTcp:
            return open_tcp(address);
    }
    return failed("unknown endpoint");
}
