// Sockets and pipes: a descriptor the board left open (fd:N), standard input and output
// (stdio), or a connection we open to the board's relay (tcp:HOST:PORT). Carrier is "the
// connection is open"; hanging up is shutdown on a socket and close on a pipe, while
// letting go (function 05h) closes only our descriptor and so leaves the caller connected.
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fossil/endpoint_posix.h"

namespace {

class StreamEndpoint : public Endpoint {
  public:
    StreamEndpoint(int rfd, int wfd, bool owned, bool socket) : Endpoint(rfd, wfd), owned_(owned) {
        socket_ = socket;
        // Sockets and pipes raise SIGIO for data and for the end of the stream alike.
        signals_input_ = endpoint_signal_input(rfd);
    }
    void keep_flags(int rflags, int wflags) {
        rflags_ = rflags;
        wflags_ = wflags;
    }

    bool lower_dtr() override {
        if (socket_) shutdown(wfd_, SHUT_RDWR);
        restore();
        endpoint_close_fd(rfd_);
        if (wfd_ != rfd_) endpoint_close_fd(wfd_);
        return false;
    }

    void release() override {
        restore();
        if (!owned_) return;
        close(rfd_);
        if (wfd_ != rfd_) close(wfd_);
    }

  private:
    void restore() {
        // Output first: on a shared description the input side holds the original flags.
        endpoint_restore_flags(wfd_, wflags_);
        endpoint_restore_flags(rfd_, rflags_);
    }

    bool owned_;
    int rflags_ = -1;
    int wflags_ = -1;
};

bool is_socket(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool is_tcp(int fd) {
    int domain = 0, type = 0;
    socklen_t len = sizeof domain;
    if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) < 0) return false;
    len = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) < 0) return false;
    return (domain == AF_INET || domain == AF_INET6) && type == SOCK_STREAM;
}

int connect_any(const addrinfo* list, int& err) {
    err = ECONNREFUSED;
    for (const addrinfo* a = list; a; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            err = errno;
            continue;
        }
        int rc;
        do rc = connect(fd, a->ai_addr, a->ai_addrlen);
        while (rc < 0 && errno == EINTR);
        if (rc == 0) return fd;
        err = errno;
        close(fd);
    }
    return -1;
}

}  // namespace

OpenedEndpoint adopt_stream(int rfd, int wfd, bool owned) {
    bool socket = is_socket(wfd);
    int rflags = endpoint_make_nonblocking(rfd);
    int wflags = wfd == rfd ? rflags : endpoint_make_nonblocking(wfd);
    auto stream = std::make_unique<StreamEndpoint>(rfd, wfd, owned, socket);
    stream->keep_flags(rflags, wflags);
    OpenedEndpoint result;
    result.tcp_socket = socket && is_tcp(rfd);
    result.endpoint = std::move(stream);
    return result;
}

OpenedEndpoint open_tcp(const EndpointAddress& address) {
    OpenedEndpoint result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    std::string port = std::to_string(address.tcp_port);
    int rc = getaddrinfo(address.path.c_str(), port.c_str(), &hints, &list);
    if (rc != 0) {
        result.reason = std::string("cannot resolve ") + address.path + ": " + gai_strerror(rc);
        return result;
    }
    int err = 0;
    int fd = connect_any(list, err);
    freeaddrinfo(list);
    if (fd < 0) {
        result.reason = std::string("cannot connect: ") + strerror(err);
        return result;
    }
    endpoint_make_nonblocking(fd);
    result.endpoint = std::make_unique<StreamEndpoint>(fd, fd, true, true);
    result.tcp_socket = true;
    return result;
}
