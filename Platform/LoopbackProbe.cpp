/*
 * Drives one non-blocking TCP socket through connect, send and a single receive, with waitFor() as
 * the only place that blocks. Each step that fails ends the probe with its own outcome, and the
 * socket is closed on every return. Setting the cancel event cuts either wait short.
 */
#include "Platform/LoopbackProbe.h"

#include "Platform/UniqueFd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace Platform::LoopbackProbe {

namespace {

enum class Wait { ready, timedOut, abandoned };

// Waits until `fd` has `events` (or an error or hang-up, which the caller
// reads as the outcome) within `timeout`.
Wait waitFor(int fd, short events, std::chrono::milliseconds timeout, const CancelEvent *abandon)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so a signal or a capped poll does not start the timeout afresh.
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (abandon && abandon->isSet())
            return Wait::abandoned;
        // poll ignores a negative descriptor, so the second slot is simply idle when there is no
        // cancel event.
        pollfd fds[2] = {{fd, events, 0}, {abandon ? abandon->fd() : -1, POLLIN, 0}};
        // Rounding up turns 0.4 ms left into 1; rounding down would give 0 and end the wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return Wait::timedOut;
        // The cap keeps the value within int: a timeout of 150 seconds polls for 60, 60 and 30.
        const int ready = ::poll(fds, 2, int(std::min<qint64>(left.count(), 60'000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Wait::timedOut;
        // Looked at first, so cancelling wins when the socket is ready too.
        if (fds[1].revents)
            return Wait::abandoned;
        if (fds[0].revents)
            return Wait::ready;
    }
}

int connectLoopback(int fd, quint16 port, Family family)
{
    if (family == Family::IPv6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        return ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
}

} // namespace

std::optional<Outcome> ask(quint16 port, Family family, const QByteArray &request,
                           std::chrono::milliseconds timeout, const CancelEvent *abandon)
{
    // Close-on-exec, so a tool started meanwhile never inherits the probe.
    const UniqueFd socket(
        ::socket(family == Family::IPv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const int fd = socket.get();
    if (fd < 0)
        return Outcome::refused();

    // EINPROGRESS is the normal answer of a non-blocking connect; its real result is read from
    // SO_ERROR below.
    if (connectLoopback(fd, port, family) != 0 && errno != EINPROGRESS)
        return Outcome::refused();

    const Wait connected = waitFor(fd, POLLOUT, timeout, abandon);
    if (connected == Wait::abandoned)
        return std::nullopt;
    if (connected != Wait::ready)
        return Outcome::timeout();

    // A socket also becomes ready when the connection fails, so readiness alone does not mean
    // connected.
    int pending = 0;
    socklen_t length = sizeof pending;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0 || pending != 0)
        return Outcome::refused();

    // Linux has no per-socket SIGPIPE switch: the send passes MSG_NOSIGNAL.
    // A fresh connection takes the few bytes of the request at once; what
    // the send gives is not looked at.
    (void)::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);

    // This wait gets the full timeout again: with 500 ms the whole call can take about a second.
    const Wait answered = waitFor(fd, POLLIN, timeout, abandon);
    if (answered == Wait::abandoned)
        return std::nullopt;
    if (answered != Wait::ready)
        return Outcome::silent();
    char answer[answerLimit];
    const ssize_t received = ::recv(fd, answer, sizeof answer, MSG_DONTWAIT);
    // Zero means the server closed without a word and a negative value means an error; both count
    // as silence. A longer answer is cut at the buffer's size.
    if (received < 1)
        return Outcome::silent();
    return Outcome::bytes(QByteArray(answer, qsizetype(received)));
}

} // namespace Platform::LoopbackProbe
