#include "Ferrowick/features/localhost/LANRelay.h"

#include "Core/KnownService.h"
#include "Ferrowick/services/ProcessControl.h"
#include "Platform/base/DescriptorLimit.h"
#include "Platform/net/NetInterfaces.h"

#include <QPromise>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <unordered_set>
#include <variant>
#include <vector>

namespace {

// Ports of debuggers and remote-admin endpoints: whoever reaches one can run
// code on this computer.
const QHash<quint16, QString> &adminPorts()
{
    static const QHash<quint16, QString> ports{
        {9229, QStringLiteral("The Node.js inspector")},
        {9222, QStringLiteral("The browser's remote debugger")},
        {5005, QStringLiteral("The Java debugger")},
        {5678, QStringLiteral("The Python debugger")},
        {2345, QStringLiteral("The Go debugger")},
        {2375, QStringLiteral("The Docker API")},
        {2376, QStringLiteral("The Docker API")},
    };
    return ports;
}

using TimePoint = std::chrono::steady_clock::time_point;

// How often idle pairs are looked for: a pair is closed between the idle
// time-out and this much later.
constexpr std::chrono::seconds sweepInterval{30};

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// What an epoll event points at.
struct Handle {
    enum class Kind { wake, listener, inbound, outbound } kind;
    void *owner = nullptr;
};

struct Relay;

// One direction of a pair: bytes spliced from `src` into a pipe, and from
// the pipe into `dst`. The pipe holds the one chunk in flight.
struct Flow {
    int pipe[2] = {-1, -1};
    size_t held = 0;
    bool srcEnded = false;
    bool shut = false; // the end of stream has been passed on
};

// One relayed connection: `a` came from the network, `b` goes to the
// loopback server.
struct Pair {
    Relay *relay = nullptr;
    int a = -1;
    int b = -1;
    quint32 peer = 0; // the network side's address, host byte order
    TimePoint lastActive; // when a byte last moved either way
    bool connected = false;
    bool aReadable = false, aWritable = false, bReadable = false, bWritable = false;
    Flow ab, ba;
    int finished = 0; // directions whose end of stream has been passed on
    bool closed = false;
    Handle ha{Handle::Kind::inbound, this};
    Handle hb{Handle::Kind::outbound, this};

    void close()
    {
        if (closed)
            return;
        closed = true;
        closeFd(a);
        closeFd(b);
        for (Flow *f : {&ab, &ba}) {
            closeFd(f->pipe[0]);
            closeFd(f->pipe[1]);
        }
    }
};

// The live pairs of one relay.
using ConnBox = std::unordered_set<Pair *>;

struct Relay {
    quint16 listenPort = 0;
    QString bindIP;
    int listener = -1;
    ConnBox conns;
    // Live pairs per peer address (host byte order).
    QHash<quint32, int> peers;
    // The subnet a peer must come from, in host byte order.
    quint32 network = 0;
    quint32 mask = 0;
    sockaddr_storage target{};
    socklen_t targetLength = 0;
    Handle handle{Handle::Kind::listener, this};

    // Binds and listens at once: a listening socket is ready when listen()
    // returns, so there is no start to wait for.
    static std::variant<std::unique_ptr<Relay>, LANRelay::RelayError>
    make(quint16 listenPort, quint16 target, const QString &targetIP, const Core::LanAddress::Choice &bind)
    {
        auto relay = std::make_unique<Relay>();
        relay->bindIP = bind.ip;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(listenPort);
        if (inet_pton(AF_INET, bind.ip.toLatin1().constData(), &local.sin_addr) != 1)
            return LANRelay::RelayError{LANRelay::RelayError::Kind::system, systemReason(EINVAL)};
        const int prefix = std::clamp(bind.prefixLength, 0, 32);
        relay->mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
        relay->network = ntohl(local.sin_addr.s_addr) & relay->mask;

        if (targetIP.contains(u':')) {
            auto *t = reinterpret_cast<sockaddr_in6 *>(&relay->target);
            t->sin6_family = AF_INET6;
            t->sin6_port = htons(target);
            inet_pton(AF_INET6, targetIP.toLatin1().constData(), &t->sin6_addr);
            relay->targetLength = sizeof(sockaddr_in6);
        } else {
            auto *t = reinterpret_cast<sockaddr_in *>(&relay->target);
            t->sin_family = AF_INET;
            t->sin_port = htons(target);
            inet_pton(AF_INET, targetIP.toLatin1().constData(), &t->sin_addr);
            relay->targetLength = sizeof(sockaddr_in);
        }

        relay->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (relay->listener < 0)
            return LANRelay::RelayError{LANRelay::RelayError::Kind::system, systemReason(errno)};
        const int on = 1;
        ::setsockopt(relay->listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(relay->listener, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
            ::listen(relay->listener, SOMAXCONN) != 0) {
            const int error = errno;
            closeFd(relay->listener);
            return LANRelay::RelayError{LANRelay::RelayError::Kind::system, systemReason(error)};
        }
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ::getsockname(relay->listener, reinterpret_cast<sockaddr *>(&bound), &length);
        relay->listenPort = ntohs(bound.sin_port);
        return relay;
    }

    bool admits(const sockaddr_in &peer) const { return (ntohl(peer.sin_addr.s_addr) & mask) == network; }
};

} // namespace

struct LANRelay::Impl {
    LanLookup lookup;
    Clock clock;
    int epoll = -1;
    int wake = -1;
    Handle wakeHandle{Handle::Kind::wake, nullptr};
    std::thread thread;
    std::mutex lock;
    std::deque<std::function<void()>> jobs;
    bool quitting = false;

    // Relay thread only.
    QHash<quint16, Relay *> relays;
    std::vector<Pair *> graveyard;
    // The clock as read when the loop last woke; pairs are stamped with it.
    TimePoint now;
    TimePoint lastSweep;

    Impl(LanLookup l, Clock c) : lookup(std::move(l)), clock(std::move(c))
    {
        now = lastSweep = clock();
        epoll = ::epoll_create1(EPOLL_CLOEXEC);
        wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.ptr = &wakeHandle;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &ev);
        thread = std::thread([this] { run(); });
    }

    ~Impl()
    {
        {
            std::lock_guard guard(lock);
            quitting = true;
        }
        signal();
        thread.join();
        for (Relay *r : std::as_const(relays))
            destroy(r);
        relays.clear();
        reap();
        closeFd(wake);
        closeFd(epoll);
    }

    void signal()
    {
        const quint64 one = 1;
        [[maybe_unused]] auto n = ::write(wake, &one, sizeof one);
    }

    template <typename T> QFuture<T> post(std::function<T()> job)
    {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        {
            std::lock_guard guard(lock);
            jobs.push_back([promise, job = std::move(job)] {
                if constexpr (std::is_void_v<T>)
                    job();
                else
                    promise->addResult(job());
                promise->finish();
            });
        }
        signal();
        return future;
    }

    void run()
    {
        epoll_event events[256];
        for (;;) {
            const int n = ::epoll_wait(epoll, events, 256,
                                       int(std::chrono::milliseconds(sweepInterval).count()));
            if (n < 0 && errno != EINTR)
                break;
            now = clock();
            for (int i = 0; i < n; ++i) {
                auto *h = static_cast<Handle *>(events[i].data.ptr);
                switch (h->kind) {
                case Handle::Kind::wake: {
                    quint64 count = 0;
                    [[maybe_unused]] auto r = ::read(wake, &count, sizeof count);
                    break;
                }
                case Handle::Kind::listener:
                    accept(static_cast<Relay *>(h->owner));
                    break;
                case Handle::Kind::inbound:
                case Handle::Kind::outbound:
                    ready(static_cast<Pair *>(h->owner), h->kind == Handle::Kind::inbound, events[i].events);
                    break;
                }
            }
            reap();
            std::deque<std::function<void()>> todo;
            {
                std::lock_guard guard(lock);
                todo.swap(jobs);
                if (quitting && todo.empty())
                    return;
            }
            // After the events, so a pair that just moved a byte is not
            // idle, and with the clock read after the jobs were taken, so a
            // call sees every pair that was idle when it was made.
            now = clock();
            if (now - lastSweep >= sweepInterval) {
                lastSweep = now;
                closeIdle();
                reap();
            }
            for (auto &job : todo)
                job();
            reap();
        }
    }

    // Pairs are freed after the batch of events that closed them, which may
    // still name them.
    void reap()
    {
        for (Pair *p : graveyard)
            delete p;
        graveyard.clear();
    }

    void close(Pair *p)
    {
        if (p->closed)
            return;
        p->close();
        Relay *r = p->relay;
        if (r->conns.erase(p) && --r->peers[p->peer] <= 0)
            r->peers.remove(p->peer);
        graveyard.push_back(p);
    }

    // Closes every pair that has moved no byte for the idle time-out: a peer
    // that opens connections and leaves them would otherwise hold them for
    // good.
    void closeIdle()
    {
        std::vector<Pair *> idle;
        for (Relay *r : std::as_const(relays)) {
            for (Pair *p : r->conns) {
                if (now - p->lastActive >= idleTimeout)
                    idle.push_back(p);
            }
        }
        for (Pair *p : idle)
            close(p);
    }

    void destroy(Relay *r)
    {
        closeFd(r->listener);
        const ConnBox taken = std::exchange(r->conns, {});
        for (Pair *p : taken) {
            p->close();
            graveyard.push_back(p);
        }
        delete r;
    }

    bool watch(int fd, Handle *h)
    {
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
        ev.data.ptr = h;
        return ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev) == 0;
    }

    void accept(Relay *r)
    {
        for (;;) {
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            int a = ::accept4(r->listener, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (a < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return; // EAGAIN, or out of descriptors: the next connection tries again
            }
            // A listener on the LAN address is also reachable through VPNs,
            // container bridges and other interfaces: only the bound
            // interface's own subnet gets through, and only so many at once,
            // fewer from any one host, so no host keeps the others out.
            const quint32 address = ntohl(peer.sin_addr.s_addr);
            if (peer.sin_family != AF_INET || !r->admits(peer) || int(r->conns.size()) >= maxPairs ||
                r->peers.value(address) >= maxPairsPerPeer) {
                ::close(a);
                continue;
            }
            open(r, a, address);
        }
    }

    void open(Relay *r, int a, quint32 peer)
    {
        auto *p = new Pair;
        p->relay = r;
        p->a = a;
        p->peer = peer;
        p->lastActive = now;
        r->conns.insert(p);
        ++r->peers[peer];
        const int on = 1;
        ::setsockopt(a, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        p->b = ::socket(r->target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (p->b < 0 || ::pipe2(p->ab.pipe, O_NONBLOCK | O_CLOEXEC) != 0 ||
            ::pipe2(p->ba.pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
            close(p);
            return;
        }
        ::setsockopt(p->b, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const int rc = ::connect(p->b, reinterpret_cast<const sockaddr *>(&r->target), r->targetLength);
        if (rc != 0 && errno != EINPROGRESS) {
            close(p); // the loopback server is down: the peer sees its connection closed
            return;
        }
        p->connected = rc == 0;
        if (!watch(p->a, &p->ha) || !watch(p->b, &p->hb)) {
            close(p);
            return;
        }
        pump(p);
    }

    void ready(Pair *p, bool inbound, quint32 events)
    {
        if (p->closed)
            return;
        const bool in = events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR);
        const bool out = events & (EPOLLOUT | EPOLLHUP | EPOLLERR);
        if (inbound) {
            p->aReadable |= in;
            p->aWritable |= out;
        } else {
            p->bReadable |= in;
            p->bWritable |= out;
            if (!p->connected && (events & (EPOLLOUT | EPOLLERR | EPOLLHUP))) {
                int error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(p->b, SOL_SOCKET, SO_ERROR, &error, &length);
                if (error != 0) {
                    close(p);
                    return;
                }
                p->connected = true;
            }
        }
        pump(p);
    }

    // Moves what can move without blocking, both ways, until nothing does.
    void pump(Pair *p)
    {
        if (!p->connected)
            return;
        bool moved = true;
        while (moved && !p->closed) {
            moved = flow(p, p->ab, p->a, p->aReadable, p->b, p->bWritable);
            if (!p->closed)
                moved = flow(p, p->ba, p->b, p->bReadable, p->a, p->aWritable) || moved;
        }
    }

    bool flow(Pair *p, Flow &f, int src, bool &srcReadable, int dst, bool &dstWritable)
    {
        bool moved = false;
        // Read only into an empty pipe: then a refusal means the socket has
        // nothing, never that the pipe is full.
        if (f.held == 0 && !f.srcEnded && srcReadable) {
            const ssize_t n = ::splice(src, nullptr, f.pipe[1], nullptr, chunkBytes, SPLICE_F_NONBLOCK | SPLICE_F_MOVE);
            if (n > 0) {
                f.held = size_t(n);
                p->lastActive = now;
                moved = true;
            } else if (n == 0) {
                f.srcEnded = true;
                moved = true;
            } else if (errno == EAGAIN) {
                srcReadable = false;
            } else if (errno != EINTR) {
                close(p);
                return false;
            }
        }
        if (f.held > 0 && dstWritable) {
            const ssize_t n = ::splice(f.pipe[0], nullptr, dst, nullptr, f.held,
                                       SPLICE_F_NONBLOCK | SPLICE_F_MOVE);
            if (n > 0) {
                f.held -= size_t(n);
                p->lastActive = now;
                moved = true;
            } else if (n < 0 && errno == EAGAIN) {
                dstWritable = false;
            } else if (n < 0 && errno != EINTR) {
                close(p); // reset, or the other side is gone
                return false;
            }
        }
        if (f.srcEnded && f.held == 0 && !f.shut) {
            f.shut = true;
            ::shutdown(dst, SHUT_WR);
            if (++p->finished == 2) {
                close(p);
                return false;
            }
            moved = true;
        }
        return moved;
    }

    ShareResult share(quint16 port, bool ipv6)
    {
        if (Relay *existing = relays.value(port))
            return {existing->listenPort, std::nullopt};
        if (auto refused = refusal(port))
            return {0, refused};
        const auto lan = lookup ? lookup() : std::nullopt;
        if (!lan)
            return {0, RelayError{RelayError::Kind::noLAN, {}}};
        QList<quint16> candidates;
        if (port <= 65535 - portOffset)
            candidates << quint16(port + portOffset);
        candidates << 0;
        RelayError last;
        for (quint16 candidate : candidates) {
            auto made = Relay::make(candidate, port, ipv6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1"), *lan);
            if (auto *error = std::get_if<RelayError>(&made)) {
                last = *error;
                continue;
            }
            Relay *r = std::get<std::unique_ptr<Relay>>(made).release();
            if (!watch(r->listener, &r->handle)) {
                last = RelayError{RelayError::Kind::system, systemReason(errno)};
                destroy(r);
                continue;
            }
            relays.insert(port, r);
            return {r->listenPort, std::nullopt};
        }
        return {0, last};
    }
};

QString LANRelay::RelayError::errorDescription() const
{
    switch (kind) {
    case Kind::knownService:
        return name + QStringLiteral(" isn't shared: it usually trusts local connections without a password, so "
                                     "anyone on the network would get full access.");
    case Kind::adminEndpoint:
        return name + QStringLiteral(" isn't shared: it is a debugger or admin endpoint, so anyone on the network "
                                     "could run code on this computer.");
    case Kind::notWebServer:
        return QStringLiteral("Only web servers can be shared.");
    case Kind::noLAN:
        return QStringLiteral("This computer isn't on a Wi-Fi or Ethernet network.");
    case Kind::system:
        return name;
    }
    return name;
}

LANRelay::LanLookup LANRelay::systemLookup()
{
    return [] { return Core::LanAddress::choose(Platform::NetInterfaces::list()); };
}

LANRelay::LANRelay(LanLookup lookup, Clock clock)
{
    // Every relayed pair holds six descriptors.
    Platform::DescriptorLimit::raiseToHard();
    d = std::make_unique<Impl>(std::move(lookup), std::move(clock));
}

LANRelay::~LANRelay() = default;

QFuture<LANRelay::ShareResult> LANRelay::share(quint16 port, bool ipv6)
{
    return d->post<ShareResult>([this, port, ipv6] { return d->share(port, ipv6); });
}

QFuture<std::optional<QString>> LANRelay::bindIP(quint16 port)
{
    return d->post<std::optional<QString>>([this, port]() -> std::optional<QString> {
        if (Relay *r = d->relays.value(port))
            return r->bindIP;
        return std::nullopt;
    });
}

QFuture<void> LANRelay::stop(quint16 port)
{
    return d->post<void>([this, port] {
        if (Relay *r = d->relays.take(port))
            d->destroy(r);
    });
}

QFuture<int> LANRelay::pairCount(quint16 port)
{
    return d->post<int>([this, port] {
        Relay *r = d->relays.value(port);
        return r ? int(r->conns.size()) : 0;
    });
}

std::optional<LANRelay::RelayError> LANRelay::refusal(quint16 port)
{
    if (const auto name = Core::KnownService::name(port))
        return RelayError{RelayError::Kind::knownService, *name};
    if (const auto it = adminPorts().constFind(port); it != adminPorts().cend())
        return RelayError{RelayError::Kind::adminEndpoint, *it};
    return std::nullopt;
}

std::optional<LANRelay::RelayError> LANRelay::refusal(const Core::ProcessSample &process)
{
    const QString exeName = process.path.section(u'/', -1);
    if (ProcessControl::sparedNames().contains(process.name) || ProcessControl::sparedNames().contains(exeName))
        return RelayError{RelayError::Kind::knownService, process.name};
    for (const QString &argument : process.arguments.toList()) {
        if (argument.startsWith(QLatin1String("--inspect")) ||
            argument.startsWith(QLatin1String("--remote-debugging-port")) || argument.contains(QLatin1String("jdwp")))
            return RelayError{RelayError::Kind::adminEndpoint, process.name};
    }
    return std::nullopt;
}

std::optional<QString> lanIPAddress()
{
    if (const auto choice = Core::LanAddress::choose(Platform::NetInterfaces::list()))
        return choice->ip;
    return std::nullopt;
}
