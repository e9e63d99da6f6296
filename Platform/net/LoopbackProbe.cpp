#include "Platform/net/LoopbackProbe.h"

#include "Platform/base/UniqueFd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace Platform::LoopbackProbe {

namespace {

using Clock = std::chrono::steady_clock;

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

// One attempt in flight.
struct InFlight {
    Attempt attempt;
    UniqueFd socket;
    bool connected = false; // false: waiting to connect; true: waiting for the answer
    Clock::time_point deadline;
    QByteArray answer; // what a whole reading has received so far
};

class Run {
public:
    Run(const QByteArray &request, std::chrono::milliseconds timeout, const Finished &finished, Reading reading)
        : request_(request), timeout_(std::max(timeout, std::chrono::milliseconds::zero())), finished_(finished),
          reading_(reading)
    {
    }

    void start(const Attempt &attempt)
    {
        // Close-on-exec, so a tool started meanwhile never inherits the probe.
        UniqueFd socket(::socket(attempt.family == Family::IPv6 ? AF_INET6 : AF_INET,
                                 SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!socket.valid())
            return end(attempt, Outcome::refused());
        InFlight probe{attempt, std::move(socket), false, Clock::now() + timeout_, {}};
        if (connectLoopback(probe.socket.get(), attempt.port, attempt.family) == 0)
            return ask(std::move(probe));
        if (errno != EINPROGRESS)
            return end(attempt, Outcome::refused());
        inFlight_.push_back(std::move(probe));
    }

    // Until none is left; false when abandoned first.
    bool loop(const CancelEvent *abandon)
    {
        std::vector<pollfd> fds;
        std::vector<InFlight> polled;
        while (!inFlight_.empty()) {
            if (abandon && abandon->isSet())
                return false;
            fds.clear();
            Clock::time_point wake = Clock::time_point::max();
            for (const InFlight &p : inFlight_) {
                fds.push_back({p.socket.get(), short(p.connected ? POLLIN : POLLOUT), 0});
                wake = std::min(wake, p.deadline);
            }
            fds.push_back({abandon ? abandon->fd() : -1, POLLIN, 0});
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count();
            const int ready = ::poll(fds.data(), nfds_t(fds.size()), int(std::clamp<qint64>(left, 0, 60'000)));
            if (ready < 0 && errno != EINTR)
                return false; // cannot wait any more: what is in flight gives nothing
            if (fds.back().revents)
                return false;
            // The attempts polled are the first fds.size() - 1; the ones they
            // start on the way are appended and wait for the next round.
            const Clock::time_point now = Clock::now();
            // The two lists trade places each round, so neither grows anew.
            polled.swap(inFlight_);
            inFlight_.clear();
            for (size_t i = 0; i < polled.size(); ++i)
                advance(std::move(polled[i]), ready > 0 ? fds[i].revents : 0, now);
        }
        return true;
    }

private:
    void advance(InFlight probe, short revents, Clock::time_point now)
    {
        if (!probe.connected) {
            if (revents) {
                // A connection that failed polls as an error or a hang-up
                // beside writable; one that was made only as writable. Told
                // by the poll, it needs no call of its own.
                if (revents & (POLLERR | POLLHUP | POLLNVAL))
                    return end(probe.attempt, Outcome::refused());
                return ask(std::move(probe));
            }
            if (now >= probe.deadline)
                return end(probe.attempt, Outcome::timeout());
        } else {
            if (revents && reading_ == Reading::once) {
                char answer[answerLimit];
                const ssize_t received = ::recv(probe.socket.get(), answer, sizeof answer, MSG_DONTWAIT);
                if (received > 0)
                    return end(probe.attempt, Outcome::bytes(QByteArray(answer, qsizetype(received))));
                if (received == 0 || (errno != EAGAIN && errno != EINTR))
                    return end(probe.attempt, Outcome::silent());
            }
            if (revents && reading_ == Reading::whole && receiveAll(probe))
                return end(probe.attempt, answered(probe));
            if (now >= probe.deadline)
                return end(probe.attempt, answered(probe));
        }
        inFlight_.push_back(std::move(probe));
    }

    // Takes what is there; true once the answer is complete: the stream
    // ended (or failed) or the limit is reached.
    static bool receiveAll(InFlight &probe)
    {
        char buffer[4096];
        for (;;) {
            const qsizetype room = std::min<qsizetype>(sizeof buffer, wholeAnswerLimit - probe.answer.size());
            const ssize_t received = ::recv(probe.socket.get(), buffer, size_t(room), MSG_DONTWAIT);
            if (received > 0) {
                probe.answer.append(buffer, qsizetype(received));
                if (probe.answer.size() >= wholeAnswerLimit)
                    return true;
                continue;
            }
            if (received < 0 && errno == EINTR)
                continue;
            return received == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }

    static Outcome answered(const InFlight &probe)
    {
        return probe.answer.isEmpty() ? Outcome::silent() : Outcome::bytes(probe.answer);
    }

    // Connected: the request goes out once, and the answer has its own time.
    void ask(InFlight probe)
    {
        // Linux has no per-socket SIGPIPE switch: the send passes MSG_NOSIGNAL.
        // A fresh connection takes the few bytes of the request at once; what
        // the send gives is not looked at.
        (void)::send(probe.socket.get(), request_.constData(), size_t(request_.size()), MSG_NOSIGNAL);
        probe.connected = true;
        probe.deadline = Clock::now() + timeout_;
        inFlight_.push_back(std::move(probe));
    }

    void end(const Attempt &attempt, const Outcome &outcome)
    {
        if (const auto next = finished_(attempt, outcome))
            start(*next);
    }

    const QByteArray request_;
    const std::chrono::milliseconds timeout_;
    const Finished &finished_;
    const Reading reading_;
    std::vector<InFlight> inFlight_;
};

} // namespace

namespace {

void run(const QList<Attempt> &attempts, const QByteArray &request, std::chrono::milliseconds timeout,
         const Finished &finished, const CancelEvent *abandon, Reading reading)
{
    if (abandon && abandon->isSet())
        return;
    Run run(request, timeout, finished, reading);
    for (const Attempt &a : attempts)
        run.start(a);
    run.loop(abandon);
}

} // namespace

void askAll(const QList<Attempt> &attempts, const QByteArray &request, std::chrono::milliseconds timeout,
            const Finished &finished, const CancelEvent *abandon)
{
    run(attempts, request, timeout, finished, abandon, Reading::once);
}

std::optional<Outcome> ask(quint16 port, Family family, const QByteArray &request, std::chrono::milliseconds timeout,
                           const CancelEvent *abandon, Reading reading)
{
    std::optional<Outcome> result;
    run(
        {Attempt{port, family}}, request, timeout,
        [&](const Attempt &, const Outcome &outcome) -> std::optional<Attempt> {
            result = outcome;
            return std::nullopt;
        },
        abandon, reading);
    return result;
}

} // namespace Platform::LoopbackProbe
