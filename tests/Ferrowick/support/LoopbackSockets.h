/*
 * Wraps descriptors in a move-only owner that closes them, and builds bound, listening and
 * connected sockets on it. A failed step comes back as an invalid Socket, so callers check
 * valid(). A Server takes over a listener and serves it on its own thread until its destructor
 * signals an eventfd and joins.
 */
#pragma once

// Sockets the tests open themselves, on loopback only.

#include <QByteArray>
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

namespace LoopbackSockets {

// An owned socket descriptor.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { reset(); }
    Socket(Socket &&other) noexcept : fd_(other.release()) {}
    Socket &operator=(Socket &&other) noexcept
    {
        // Without this check a self-move would close the descriptor that is to be kept.
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // The caller must close the descriptor from here on; this object becomes invalid.
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    quint16 port() const
    {
        // Asks the kernel, so a socket bound to port 0 reports the port it was really given. The
        // storage type has room for either family, and 0 means the query failed.
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return 0;
        if (address.ss_family == AF_INET6)
            return ntohs(reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port);
        return ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
    }

    quint64 inode() const
    {
        struct stat st;
        return ::fstat(fd_, &st) == 0 ? quint64(st.st_ino) : 0;
    }

private:
    int fd_ = -1;
};

// A socket of the family bound to `address` and `port` (0: any free port).
// Listening unless `listen` is false; an AF_INET6 socket is v6-only when asked.
inline Socket bound(int family, const char *address, quint16 port = 0, bool v6Only = true, bool listen = true,
                    int type = SOCK_STREAM)
{
    Socket s(::socket(family, type | SOCK_CLOEXEC, 0));
    if (!s.valid())
        return {};
    if (family == AF_INET6) {
        // Has to be set before bind(). With 0, a socket on the IPv6 wildcard address can take IPv4
        // connections too.
        int only = v6Only ? 1 : 0;
        ::setsockopt(s.get(), IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    }
    int rc = -1;
    if (family == AF_INET6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        ::inet_pton(AF_INET6, address, &a.sin6_addr);
        rc = ::bind(s.get(), reinterpret_cast<sockaddr *>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &a.sin_addr);
        rc = ::bind(s.get(), reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    // On an early return the destructor of `s` closes the half-made socket.
    if (rc != 0)
        return {};
    if (listen && type == SOCK_STREAM && ::listen(s.get(), 16) != 0)
        return {};
    return s;
}

inline Socket listening(int family, const char *address, quint16 port = 0, bool v6Only = true)
{
    return bound(family, address, port, v6Only, true);
}

// A client connected to 127.0.0.1:port.
inline Socket connectedTo(quint16 port)
{
    // connect() succeeds once the listener's backlog takes the connection, without waiting for
    // accept().
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s.get(), reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
        return {};
    return s;
}

// True when a connection waits on a listening socket to be accepted.
inline bool hasPendingConnection(const Socket &listener)
{
    // A zero timeout answers at once, and the connection stays queued because nothing accepts it
    // here.
    pollfd p{listener.get(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// A server on a listening socket, run by a thread of its own. `Answer`
// reads the request, writes the reply and closes; `Silent` accepts and keeps
// the connection open without writing until the server is destroyed.
class Server {
public:
    enum class Mode { Answer, Silent };

    Server(Socket listener, Mode mode, QByteArray reply = {})
        : listener_(std::move(listener)), mode_(mode), reply_(std::move(reply)), stop_(::eventfd(0, EFD_CLOEXEC))
    {
        // Started in the body, when every member that run() uses has been initialised.
        thread_ = std::thread([this] { run(); });
    }
    ~Server()
    {
        // An eventfd takes an 8-byte value. Nothing reads it back, so it stays readable and the
        // thread sees it at its next poll() even if it is busy now.
        const quint64 one = 1;
        (void)::write(stop_.get(), &one, sizeof one);
        // May wait about two seconds if the thread is still waiting for a client's request.
        thread_.join();
    }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    bool valid() const { return listener_.valid(); }
    quint16 port() const { return listener_.port(); }
    int accepted() const { return accepted_; }

private:
    void run()
    {
        // Silent connections live here and close when run() returns.
        std::vector<Socket> held;
        for (;;) {
            // poll() ignores a negative descriptor, so with an invalid listener the thread just
            // waits for stop_.
            pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR) // a signal (the child reaper's SIGCHLD)
                continue;
            if (ready < 0 || (fds[1].revents & POLLIN))
                return;
            Socket client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client.valid())
                continue;
            // Counted before the reply goes out, so a client that has read its reply is already
            // included in accepted().
            ++accepted_;
            if (mode_ == Mode::Silent) {
                held.push_back(std::move(client));
                continue;
            }
            // The reply is sent even if no request comes within 2000 ms. MSG_NOSIGNAL turns a
            // write to a closed connection into an error instead of a SIGPIPE, and `client` closes
            // at the end of this turn of the loop.
            pollfd in{client.get(), POLLIN, 0};
            char request[512];
            if (::poll(&in, 1, 2000) > 0)
                (void)::recv(client.get(), request, sizeof request, 0);
            (void)::send(client.get(), reply_.constData(), size_t(reply_.size()), MSG_NOSIGNAL);
        }
    }

    Socket listener_;
    Mode mode_;
    QByteArray reply_;
    Socket stop_;
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

} // namespace LoopbackSockets
