// Throughput of the LAN relay on loopback: one 1 GiB transfer and 50
// parallel transfers of 1 GiB in all, through the relay, straight to the
// server, and through socat (skipped with a message when it is not
// installed), with the process's resident memory around the relay runs.
// The relay's "LAN" side is 127.0.0.2; each client comes from a loopback
// address of its own, as clients on a network do (the relay takes only so
// many pairs from one address).

#include "BenchMain.h"
#include "Ferrowick/features/localhost/LANRelay.h"

#include <QFile>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr quint64 kTotal = 1ull << 30;
constexpr char kLan[] = "127.0.0.2";

quint64 residentKiB(const char *field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ').value(0).toULongLong();
    return 0;
}

// Reads every connection to its end, then closes it, so a client that
// reads its own end of stream knows all its bytes arrived.
class Sink {
public:
    Sink()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (quint16 p = 21000; p < 40000 && port_ == 0; p += 7) {
            a.sin_port = htons(p);
            if (::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
                port_ = p;
        }
        ::listen(fd_, SOMAXCONN);
        accepter_ = std::thread([this] {
            for (;;) {
                const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0)
                    return;
                std::thread([c] {
                    std::vector<char> buffer(1 << 18);
                    while (::read(c, buffer.data(), buffer.size()) > 0) {
                    }
                    ::close(c);
                }).detach();
            }
        });
    }
    ~Sink()
    {
        ::shutdown(fd_, SHUT_RDWR);
        accepter_.join();
        ::close(fd_);
    }
    quint16 port() const { return port_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
    std::thread accepter_;
};

// Sends `bytes` from 127.0.0.<100 + client> to host:port, half-closes,
// waits for the server's end.
bool transfer(int client, const char *host, quint16 port, quint64 bytes)
{
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl((127u << 24) | quint32(100 + client));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, host, &a.sin_addr);
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(fd);
            fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // socat still starting
        }
    }
    if (fd < 0) {
        fprintf(stderr, "connect failed: %s\n", strerror(errno));
        return false;
    }
    static const std::vector<char> chunk(1 << 18, 'x');
    quint64 sent = 0;
    while (sent < bytes) {
        const ssize_t n = ::send(fd, chunk.data(), std::min<quint64>(chunk.size(), bytes - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += quint64(n);
    }
    if (sent != bytes)
        fprintf(stderr, "send failed after %llu bytes: %s\n", (unsigned long long)sent, strerror(errno));
    ::shutdown(fd, SHUT_WR);
    char c;
    while (::read(fd, &c, 1) > 0) {
    }
    ::close(fd);
    return sent == bytes;
}

void run(benchmark::State &state, const char *host, quint16 port)
{
    const int parallel = int(state.range(0));
    for (auto _ : state) {
        std::vector<std::thread> clients;
        std::atomic<int> failures = 0;
        for (int i = 0; i < parallel; ++i)
            clients.emplace_back([&, i] {
                if (!transfer(i, host, port, kTotal / quint64(parallel)))
                    ++failures;
            });
        for (auto &t : clients)
            t.join();
        if (failures)
            state.SkipWithError("a transfer failed");
    }
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(kTotal));
}

// A port nothing on the relay's address holds: one the system picks.
quint16 freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, kLan, &a.sin_addr);
    socklen_t length = sizeof a;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

Sink &sink()
{
    static Sink s;
    return s;
}

void Direct(benchmark::State &state) { run(state, "127.0.0.1", sink().port()); }

void Relay(benchmark::State &state)
{
    const quint64 before = residentKiB();
    LANRelay relay([] { return std::optional(Core::LanAddress::Choice{QString::fromLatin1(kLan), 8}); });
    const LANRelay::ShareResult shared = relay.share(sink().port(), false).result();
    if (shared.error) {
        state.SkipWithError(shared.error->errorDescription().toStdString().c_str());
        return;
    }
    run(state, kLan, shared.listenPort);
    state.counters["rssBeforeKiB"] = double(before);
    state.counters["rssAfterKiB"] = double(residentKiB());
    state.counters["rssPeakKiB"] = double(residentKiB("VmHWM:"));
}

void Socat(benchmark::State &state)
{
    if (::access("/usr/bin/socat", X_OK) != 0) {
        state.SkipWithError("socat is not installed (Debian package socat): no comparison");
        return;
    }
    // A port of its own for each run, free now: the previous socat may still
    // be going, and a fixed one may be held by a connection in TIME_WAIT.
    const quint16 listen = freePort();
    if (listen == 0) {
        state.SkipWithError("no free port for socat");
        return;
    }
    const std::string listenArg =
        "TCP-LISTEN:" + std::to_string(listen) + ",bind=" + kLan + ",reuseaddr,fork,backlog=128";
    const std::string targetArg = "TCP:127.0.0.1:" + std::to_string(sink().port());
    const char *argv[] = {"socat", listenArg.c_str(), targetArg.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/usr/bin/socat", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) {
        state.SkipWithError("socat did not start");
        return;
    }
    run(state, kLan, listen);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

} // namespace

BENCHMARK(Direct)->Arg(1)->Arg(50)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Relay)->Arg(1)->Arg(50)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Socat)->Arg(1)->Arg(50)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    return runBenchmarks(argc, argv);
}
