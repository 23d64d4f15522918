// What all endpoints share: moving bytes without blocking, letting go of descriptors, and
// the choice of endpoint for a parsed spec.
#include "fossil/endpoint_posix.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

OpenedEndpoint open_endpoint(const EndpointSpec& spec, ModemLines& modem) {
    switch (spec.kind) {
        case EndpointKind::kSerial:
            return open_serial_path(spec, modem);
        case EndpointKind::kFd:
            return open_inherited(spec.fd, modem);
        case EndpointKind::kStdio:
            return open_stdio(modem);
        case EndpointKind::kTcp:
            return open_tcp(spec);
    }
    return failed("unknown endpoint");
}
