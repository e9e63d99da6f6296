/*
 * Accepts connections and treats each in the one way chosen at construction. The constructor binds
 * and listens before it starts the thread, so a client can connect as soon as the object exists.
 * From then on only the thread touches the connections, until the destructor wakes it through the
 * stop pipe and joins it. Each pass of the loop polls the pipe, the listener and the connections,
 * waiting on a connection either to read or to write.
 */
#pragma once

// A small TCP server on the loopback address for the relay's tests and
// benchmark, run on a thread of its own with one poll loop.

#include <QtGlobal>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class LoopbackServer {
public:
    enum class Mode {
        echo,            // sends back what it reads; closes after the peer's end of stream
        answerThenClose, // answers its first read with `answer` and closes
        stream,          // sends `streamBytes` of the pattern at once, then closes
    };

    // The byte at offset i of a streamed answer.
    static char pattern(quint64 i) { return char((i * 2654435761u) >> 13); }

    explicit LoopbackServer(Mode mode, quint64 streamBytes = 0, bool ipv6 = false)
        : mode_(mode), streamBytes_(streamBytes)
    {
        // Non-blocking, so that the accept loop in run() ends when no client is waiting.
        fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // A port low enough that the relay's preferred port (+10000) exists.
        std::mt19937 random(std::random_device{}());
        for (int attempt = 0; attempt < 200 && port_ == 0; ++attempt) {
            // Gives 20000 to 39999, so adding 10000 reaches 49999 at most. After 200 failed tries
            // the port stays 0.
            const quint16 candidate = quint16(20000 + random() % 20000);
            if (bindTo(candidate, ipv6) && ::listen(fd_, SOMAXCONN) == 0)
                port_ = candidate;
        }
        ::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK);
        thread_ = std::thread([this] { run(); });
    }

    ~LoopbackServer()
    {
        // The poll has no timeout, so this byte is what ends the thread. The descriptors are
        // closed only after the join, while nobody polls them.
        [[maybe_unused]] auto n = ::write(stopPipe_[1], "x", 1);
        thread_.join();
        for (auto &[fd, c] : conns_)
            ::close(fd);
        ::close(fd_);
        ::close(stopPipe_[0]);
        ::close(stopPipe_[1]);
    }

    quint16 port() const { return port_; }
    // Read by the server's thread without a lock, so set it before a client sends anything.
    std::string answer = "answer";

private:
    struct Conn {
        std::string out;
        // Counts bytes generated into `out`, which may not have been sent yet.
        quint64 streamed = 0;
        bool closeAfterWrite = false;
    };

    bool bindTo(quint16 port, bool ipv6)
    {
        if (ipv6) {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(port);
            a.sin6_addr = in6addr_loopback;
            return ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }

    void run()
    {
        std::vector<char> buffer(65536);
        for (;;) {
            // Rebuilt on each pass: the stop pipe is entry 0, the listener 1, connections follow
            // from 2.
            std::vector<pollfd> fds{{stopPipe_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
            for (auto &[fd, c] : conns_) {
                // While output is pending nothing more is read, so an echo connection holds at
                // most one read's worth of data.
                const bool wantsOut = !c.out.empty() || (mode_ == Mode::stream && c.streamed < streamBytes_);
                fds.push_back({fd, short(wantsOut ? POLLOUT : POLLIN), 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents)
                return;
            if (fds[1].revents & POLLIN) {
                int c;
                while ((c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0)
                    conns_[c] = Conn{};
            }
            // Walks the polled copy, so erasing from the map is harmless; clients accepted just
            // now wait for the next pass.
            for (size_t i = 2; i < fds.size(); ++i) {
                if (!fds[i].revents)
                    continue;
                const int fd = fds[i].fd;
                Conn &c = conns_[fd];
                bool drop = false;
                if (fds[i].events & POLLOUT) {
                    drop = !writeSome(fd, c);
                } else {
                    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
                    if (n > 0 && mode_ == Mode::echo) {
                        c.out.append(buffer.data(), size_t(n));
                    } else if (n > 0 && mode_ == Mode::answerThenClose) {
                        c.out = answer;
                        c.closeAfterWrite = true;
                    } else if (n == 0 || (n < 0 && errno != EAGAIN)) {
                        drop = true;
                    }
                }
                if (drop) {
                    ::close(fd);
                    conns_.erase(fd);
                }
            }
        }
    }

    // False once the connection is done with.
    bool writeSome(int fd, Conn &c)
    {
        if (mode_ == Mode::stream && c.out.empty()) {
            // 150000 bytes go out as chunks of 65536, 65536 and 18928, each made once the one
            // before is sent.
            const quint64 n = std::min<quint64>(65536, streamBytes_ - c.streamed);
            c.out.resize(n);
            for (quint64 i = 0; i < n; ++i)
                c.out[i] = pattern(c.streamed + i);
            c.streamed += n;
            if (c.streamed == streamBytes_)
                c.closeAfterWrite = true;
        }
        // A peer that has closed gives an error here instead of a SIGPIPE that would end the test
        // process.
        const ssize_t n = ::send(fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (n < 0)
            return errno == EAGAIN;
        // A partial send keeps the rest for the next pass.
        c.out.erase(0, size_t(n));
        return !(c.out.empty() && c.closeAfterWrite);
    }

    Mode mode_;
    quint64 streamBytes_;
    int fd_ = -1;
    quint16 port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::map<int, Conn> conns_;
    std::thread thread_;
};
