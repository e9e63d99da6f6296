#include "Platform/net/TcpRelay.h"

#include <QHash>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

namespace Platform {

namespace {

using TimePoint = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// What an epoll event points at.
struct Handle {
    enum class Kind { wake, listener, inbound, outbound } kind;
    void *owner = nullptr;
};

// The pairs of one listener, counted where they open (the control thread)
// and where they close (any worker).
struct Counts {
    std::mutex lock;
    int pairs = 0;
    QHash<quint32, int> peers; // live pairs per peer address

    // Takes a place for a peer when `admit` lets it in.
    bool take(quint32 peer, const TcpRelay::Admit &admit)
    {
        std::lock_guard guard(lock);
        if (admit && !admit(peer, pairs, peers.value(peer)))
            return false;
        ++pairs;
        ++peers[peer];
        return true;
    }

    void give(quint32 peer)
    {
        std::lock_guard guard(lock);
        --pairs;
        if (--peers[peer] <= 0)
            peers.remove(peer);
    }
};

struct Listener {
    // Where its pairs connect to, and from.
    struct Route {
        sockaddr_storage target{};
        socklen_t targetLength = 0;
        sockaddr_storage source{}; // port 0
        socklen_t sourceLength = 0;
    };
    int fd = -1;
    quint16 port = 0;
    Route route;
    TcpRelay::Admit admit;
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();
    Handle handle{Handle::Kind::listener, this};
};

// One direction of a pair: bytes spliced from `src` into a pipe, and from
// the pipe into `dst`. The pipe holds the one chunk in flight.
struct Flow {
    int pipe[2] = {-1, -1};
    size_t held = 0;
    bool srcEnded = false;
    bool shut = false; // the end of stream has been passed on
    // `dst` can take no more: what `src` sends is dropped as it comes, so
    // the pair's final close never finds unread bytes, which would turn it
    // into a reset that throws away what the other direction still holds.
    bool broken = false;
};

// One relayed connection: `a` was accepted, `b` goes to the target.
struct Pair {
    quint16 listener = 0;
    std::shared_ptr<Counts> counts;
    int a = -1;
    int b = -1;
    quint32 peer = 0;
    TimePoint lastActive; // when a byte last moved either way
    bool connected = false;
    bool aReadable = false, aWritable = false, bReadable = false, bWritable = false;
    Flow ab, ba;
    int finished = 0; // directions whose end of stream has been passed on
    bool closed = false;
    Handle ha{Handle::Kind::inbound, this};
    Handle hb{Handle::Kind::outbound, this};
};

// A thread with an epoll loop and a queue of jobs it runs between events.
class Loop {
public:
    Loop()
    {
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.ptr = &wakeHandle_;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
    }
    virtual ~Loop()
    {
        closeFd(wake_);
        closeFd(epoll_);
    }
    Loop(const Loop &) = delete;
    Loop &operator=(const Loop &) = delete;

    // `name` shows in the process's thread list (at most 15 bytes).
    void start(const char *name)
    {
        thread_ = std::thread([this] { run(); });
        ::pthread_setname_np(thread_.native_handle(), name);
    }
    // Runs what is queued, then returns; the owner destroys what is left.
    void quit()
    {
        {
            std::lock_guard guard(lock_);
            quitting_ = true;
        }
        signal();
        if (thread_.joinable())
            thread_.join();
    }

    void post(std::function<void()> job)
    {
        {
            std::lock_guard guard(lock_);
            jobs_.push_back(std::move(job));
        }
        signal();
    }

    // Runs `job` on this loop's thread and waits for it.
    void call(std::function<void()> job)
    {
        std::promise<void> done;
        post([&] {
            job();
            done.set_value();
        });
        done.get_future().wait();
    }

    bool watch(int fd, Handle *h, quint32 events)
    {
        epoll_event ev{};
        ev.events = events;
        ev.data.ptr = h;
        return ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) == 0;
    }

protected:
    virtual int timeoutMs() const { return -1; }
    // Once per wake-up, before its events.
    virtual void woke() {}
    virtual void event(Handle *h, quint32 events) = 0;
    // After a batch of events and before the jobs.
    virtual void afterEvents() {}
    // After the jobs: objects closed in the batch are freed here, as its
    // later events may still name them.
    virtual void reap() {}

private:
    void signal()
    {
        const quint64 one = 1;
        [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
    }

    void run()
    {
        epoll_event events[256];
        for (;;) {
            const int n = ::epoll_wait(epoll_, events, 256, timeoutMs());
            if (n < 0 && errno != EINTR)
                break;
            woke();
            for (int i = 0; i < n; ++i) {
                auto *h = static_cast<Handle *>(events[i].data.ptr);
                if (h->kind == Handle::Kind::wake) {
                    quint64 count = 0;
                    [[maybe_unused]] auto r = ::read(wake_, &count, sizeof count);
                } else {
                    event(h, events[i].events);
                }
            }
            reap();
            std::deque<std::function<void()>> todo;
            {
                std::lock_guard guard(lock_);
                todo.swap(jobs_);
                if (quitting_ && todo.empty())
                    return;
            }
            afterEvents();
            for (auto &job : todo)
                job();
            reap();
        }
    }

    int epoll_ = -1;
    int wake_ = -1;
    Handle wakeHandle_{Handle::Kind::wake, nullptr};
    std::thread thread_;
    std::mutex lock_;
    std::deque<std::function<void()>> jobs_;
    bool quitting_ = false;
};

// Carries pairs: both legs of each, on this one thread.
class Worker final : public Loop {
public:
    explicit Worker(TcpRelay::Clock clock) : clock_(std::move(clock)) { now_ = clock_(); }
    ~Worker() override
    {
        for (Pair *p : pairs_)
            free(p);
        reap();
    }

    std::atomic<int> load{0}; // pairs given and not yet closed

    // Sets up the pair of the accepted socket `a`; closing `a` when the
    // target cannot be reached from the listener's source address.
    void adopt(Pair *p, const Listener::Route &route)
    {
        pairs_.insert(p);
        const int on = 1;
        ::setsockopt(p->a, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        p->b = ::socket(route.target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (p->b < 0 || ::pipe2(p->ab.pipe, O_NONBLOCK | O_CLOEXEC) != 0 ||
            ::pipe2(p->ba.pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
            close(p);
            return;
        }
        ::setsockopt(p->b, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // The port is picked at connect, per destination, so the source
        // address does not cap the pairs at the ephemeral range.
        ::setsockopt(p->b, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
        if (::bind(p->b, reinterpret_cast<const sockaddr *>(&route.source), route.sourceLength) != 0) {
            close(p); // never from an address of the relay's choosing
            return;
        }
        const int rc = ::connect(p->b, reinterpret_cast<const sockaddr *>(&route.target), route.targetLength);
        if (rc != 0 && errno != EINPROGRESS) {
            close(p); // the target is down: the peer sees its connection closed
            return;
        }
        p->connected = rc == 0;
        constexpr quint32 all = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
        if (!watch(p->a, &p->ha, all) || !watch(p->b, &p->hb, all)) {
            close(p);
            return;
        }
        pump(p);
    }

    void closeListener(quint16 listener)
    {
        closeWhere([&](const Pair *p) { return p->listener == listener; });
    }

    void closeIdle(TimePoint now, Duration timeout)
    {
        closeWhere([&](const Pair *p) { return now - p->lastActive >= timeout; });
    }

protected:
    void event(Handle *h, quint32 events) override
    {
        ready(static_cast<Pair *>(h->owner), h->kind == Handle::Kind::inbound, events);
    }

    // Pairs are stamped with the time of the wake-up that moved their bytes.
    void woke() override { now_ = clock_(); }

    void reap() override
    {
        for (Pair *p : graveyard_)
            delete p;
        graveyard_.clear();
    }

private:
    template <typename Predicate>
    void closeWhere(Predicate matches)
    {
        std::vector<Pair *> chosen;
        for (Pair *p : pairs_) {
            if (matches(p))
                chosen.push_back(p);
        }
        for (Pair *p : chosen)
            close(p);
    }

    // Closes the pair's descriptors and gives its place back.
    void free(Pair *p)
    {
        p->closed = true;
        closeFd(p->a);
        closeFd(p->b);
        for (Flow *f : {&p->ab, &p->ba}) {
            closeFd(f->pipe[0]);
            closeFd(f->pipe[1]);
        }
        p->counts->give(p->peer);
        --load;
        graveyard_.push_back(p);
    }

    void close(Pair *p)
    {
        if (p->closed)
            return;
        pairs_.erase(p);
        free(p);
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
        if (f.broken)
            return drop(f, src, srcReadable);
        bool moved = false;
        // Read only into an empty pipe: then a refusal means the socket has
        // nothing, never that the pipe is full.
        if (f.held == 0 && !f.srcEnded && srcReadable) {
            const ssize_t n =
                ::splice(src, nullptr, f.pipe[1], nullptr, TcpRelay::chunkBytes, SPLICE_F_NONBLOCK | SPLICE_F_MOVE);
            if (n > 0) {
                f.held = size_t(n);
                p->lastActive = now_;
                moved = true;
            } else if (n < 0 && errno == EAGAIN) {
                srcReadable = false;
            } else if (n == 0 || errno != EINTR) {
                // The end, or a reset: what came before it still goes on.
                f.srcEnded = true;
                moved = true;
            }
        }
        if (f.held > 0 && dstWritable) {
            const ssize_t n = ::splice(f.pipe[0], nullptr, dst, nullptr, f.held, SPLICE_F_NONBLOCK | SPLICE_F_MOVE);
            if (n > 0) {
                f.held -= size_t(n);
                p->lastActive = now_;
                moved = true;
            } else if (n < 0 && errno == EAGAIN) {
                dstWritable = false;
            } else if (n < 0 && errno != EINTR) {
                // `dst` is gone: this direction is over, the other one may
                // still hold bytes for the side that is left.
                f.broken = true;
                drop(f, src, srcReadable); // so that closing the pair now is no reset
                end(p, f);
                return true;
            }
        }
        if (f.srcEnded && f.held == 0 && !f.shut) {
            ::shutdown(dst, SHUT_WR);
            end(p, f);
            return true;
        }
        return moved;
    }

    // A pair closes once both directions have ended.
    void end(Pair *p, Flow &f)
    {
        f.shut = true;
        if (++p->finished == 2)
            close(p);
    }

    // What a broken direction's source sends, discarded unread.
    static bool drop(Flow &f, int src, bool &srcReadable)
    {
        bool moved = false;
        while (srcReadable && !f.srcEnded) {
            const ssize_t n = ::recv(src, nullptr, 1 << 20, MSG_TRUNC | MSG_DONTWAIT);
            if (n > 0)
                moved = true;
            else if (n < 0 && errno == EAGAIN)
                srcReadable = false;
            else if (n == 0 || errno != EINTR)
                f.srcEnded = true;
        }
        return moved;
    }

    TcpRelay::Clock clock_;
    TimePoint now_;
    std::unordered_set<Pair *> pairs_;
    std::vector<Pair *> graveyard_;
};

bool parseAddress(const QString &ip, quint16 port, sockaddr_storage &out, socklen_t &length)
{
    const QByteArray text = ip.toLatin1();
    if (ip.contains(u':')) {
        auto *t = reinterpret_cast<sockaddr_in6 *>(&out);
        t->sin6_family = AF_INET6;
        t->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
        return inet_pton(AF_INET6, text.constData(), &t->sin6_addr) == 1;
    }
    auto *t = reinterpret_cast<sockaddr_in *>(&out);
    t->sin_family = AF_INET;
    t->sin_port = htons(port);
    length = sizeof(sockaddr_in);
    return inet_pton(AF_INET, text.constData(), &t->sin_addr) == 1;
}

} // namespace

struct TcpRelay::Impl final : Loop {
    Options options;
    QHash<quint16, Listener *> listeners; // control thread only
    std::vector<std::unique_ptr<Worker>> workers;
    TimePoint lastSweep;

    explicit Impl(Options o) : options(std::move(o)) { lastSweep = options.clock(); }

    ~Impl() override
    {
        quit();
        for (auto &w : workers)
            w->quit();
        for (Listener *l : std::as_const(listeners))
            closeListener(l);
        workers.clear(); // frees the pairs left, giving their places back
        for (Listener *l : std::as_const(listeners))
            delete l;
    }

    void closeListener(Listener *l) { closeFd(l->fd); }

    int timeoutMs() const override
    {
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(options.sweepInterval).count());
    }

    void startWorkers()
    {
        if (!workers.empty())
            return;
        const int count = options.workers > 0 ? options.workers : int(std::thread::hardware_concurrency());
        for (int i = 0; i < std::clamp(count, 1, 64); ++i) {
            workers.push_back(std::make_unique<Worker>(options.clock));
            workers.back()->start("relay-pairs");
        }
    }

    void event(Handle *h, quint32) override { accept(static_cast<Listener *>(h->owner)); }

    // After the events, so a pair that just moved a byte is not idle, and
    // with the clock read after the jobs were taken, so a job sees every pair
    // that was idle when it was posted.
    void afterEvents() override
    {
        const TimePoint now = options.clock();
        if (now - lastSweep < options.sweepInterval)
            return;
        lastSweep = now;
        for (auto &w : workers) {
            Worker *worker = w.get();
            worker->call([worker, now, timeout = options.idleTimeout] { worker->closeIdle(now, timeout); });
        }
    }

    void accept(Listener *l)
    {
        for (;;) {
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            int a = ::accept4(l->fd, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (a < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return; // EAGAIN, or out of descriptors: the next connection tries again
            }
            const quint32 address = ntohl(peer.sin_addr.s_addr);
            if (peer.sin_family != AF_INET || !l->counts->take(address, l->admit)) {
                ::close(a);
                continue;
            }
            auto *p = new Pair;
            p->listener = l->port;
            p->counts = l->counts;
            p->a = a;
            p->peer = address;
            p->lastActive = options.clock();
            Worker *w = leastLoaded();
            ++w->load;
            w->post([w, p, route = l->route] { w->adopt(p, route); });
        }
    }

    Worker *leastLoaded() const
    {
        return std::min_element(workers.begin(), workers.end(),
                                [](const auto &x, const auto &y) { return x->load < y->load; })
            ->get();
    }
};

TcpRelay::TcpRelay(Options options) : d(std::make_unique<Impl>(std::move(options))) { d->start("relay"); }

TcpRelay::~TcpRelay() = default;

void TcpRelay::post(std::function<void()> job) { d->post(std::move(job)); }

std::variant<quint16, int> TcpRelay::listen(const QString &bindIP, quint16 port, const Target &target, Admit admit)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    auto l = std::make_unique<Listener>();
    Listener::Route &route = l->route;
    if (inet_pton(AF_INET, bindIP.toLatin1().constData(), &local.sin_addr) != 1 ||
        !parseAddress(target.ip, target.port, route.target, route.targetLength) ||
        !parseAddress(target.sourceIP, 0, route.source, route.sourceLength) ||
        route.source.ss_family != route.target.ss_family)
        return EINVAL;
    l->admit = std::move(admit);
    l->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (l->fd < 0)
        return errno;
    const int on = 1;
    ::setsockopt(l->fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // A listening socket is ready when listen() returns: there is no start to wait for.
    if (::bind(l->fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 || ::listen(l->fd, SOMAXCONN) != 0) {
        const int error = errno;
        closeFd(l->fd);
        return error;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(l->fd, reinterpret_cast<sockaddr *>(&bound), &length);
    l->port = ntohs(bound.sin_port);
    if (!d->watch(l->fd, &l->handle, EPOLLIN)) {
        const int error = errno;
        closeFd(l->fd);
        return error;
    }
    d->startWorkers();
    const quint16 got = l->port;
    d->listeners.insert(got, l.release());
    return got;
}

void TcpRelay::close(quint16 listenPort)
{
    Listener *l = d->listeners.take(listenPort);
    if (!l)
        return;
    d->closeListener(l);
    for (auto &w : d->workers) {
        Worker *worker = w.get();
        worker->call([worker, listenPort] { worker->closeListener(listenPort); });
    }
    delete l;
}

int TcpRelay::pairCount(quint16 listenPort) const
{
    Listener *l = d->listeners.value(listenPort);
    if (!l)
        return 0;
    std::lock_guard guard(l->counts->lock);
    return l->counts->pairs;
}

} // namespace Platform
