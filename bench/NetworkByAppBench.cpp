// One network-by-app cycle (both socket-diagnostics dumps with their TCP
// counters, the holders of the sockets that moved bytes, the per-socket
// deltas and the rates) with 2,000 loopback TCP sockets open, beside the
// socket-statistics tool asked for the same counters with their processes
// (`ss -tinpH`), timed as a whole process. The first cycle, which walks
// every descriptor table, and the two halves are measured on their own.
#include "BenchMain.h"

#include "Core/NetTop.h"
#include "Platform/net/SocketTraffic.h"

#include <QList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

extern char **environ;

namespace {

constexpr int pairs = 1000; // each connection has two ends: 2,000 sockets

QList<int> openSockets;
sockaddr_in listenerAddress{};
int listener = -1;

// One more connection, a byte each way.
bool connectPair()
{
    const char byte = 'x';
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0 ||
        ::connect(client, reinterpret_cast<const sockaddr *>(&listenerAddress), sizeof listenerAddress) != 0)
        return false;
    const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (server < 0)
        return false;
    (void)!::send(client, &byte, 1, MSG_NOSIGNAL);
    (void)!::send(server, &byte, 1, MSG_NOSIGNAL);
    openSockets << client << server;
    return true;
}

// 1,000 loopback connections, each with a little traffic both ways.
bool openConnections()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 2 * pairs + 256) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 2 * pairs + 256);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    listenerAddress.sin_family = AF_INET;
    listenerAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr *>(&listenerAddress), sizeof listenerAddress) != 0 ||
        ::listen(listener, 128) != 0)
        return false;
    socklen_t length = sizeof listenerAddress;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&listenerAddress), &length);
    for (int i = 0; i < pairs; ++i) {
        if (!connectPair())
            return false;
    }
    return true;
}

// One byte each way on every connection, so every socket has moved bytes
// by the next cycle.
void trafficEverywhere()
{
    const char byte = 'y';
    for (const int fd : std::as_const(openSockets))
        (void)!::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// A cycle as the card runs it every 5 s: every socket moved bytes since the
// previous one, and each is confirmed where it was last found.
void networkByAppCycle(benchmark::State &state)
{
    const Platform::SocketTraffic::Roots roots{QStringLiteral("/proc"), ::getuid()};
    Platform::SocketTraffic::Tracker tracker;
    QHash<qint32, Core::NetTop::Counter> previous = Platform::SocketTraffic::read(tracker, roots);
    for (auto _ : state) {
        state.PauseTiming();
        trafficEverywhere();
        state.ResumeTiming();
        const auto current = Platform::SocketTraffic::read(tracker, roots);
        const auto rates = Core::NetTop::rates(previous, current, 5.0);
        benchmark::DoNotOptimize(rates);
        previous = current;
    }
    state.counters["sockets"] = double(tracker.trackedSockets());
    state.counters["processes"] = double(previous.size());
}

// A cycle in which five connections closed and five new ones moved bytes:
// the new sockets are looked for in the processes that held sockets before.
void networkByAppCycleWithNewConnections(benchmark::State &state)
{
    const Platform::SocketTraffic::Roots roots{QStringLiteral("/proc"), ::getuid()};
    Platform::SocketTraffic::Tracker tracker;
    Platform::SocketTraffic::read(tracker, roots);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 5; ++i) {
            ::close(openSockets.takeFirst());
            ::close(openSockets.takeFirst());
            connectPair();
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(Platform::SocketTraffic::read(tracker, roots));
    }
    state.counters["sockets"] = double(tracker.trackedSockets());
}

// The first cycle after the card comes on screen: nothing is known, so every
// descriptor table of the user's processes is walked.
void networkByAppFirstCycle(benchmark::State &state)
{
    const Platform::SocketTraffic::Roots roots{QStringLiteral("/proc"), ::getuid()};
    Platform::SocketTraffic::Tracker tracker;
    for (auto _ : state) {
        tracker.reset();
        benchmark::DoNotOptimize(Platform::SocketTraffic::read(tracker, roots));
    }
    state.counters["sockets"] = double(tracker.trackedSockets());
}

// The two halves of a cycle on their own.
void socketDumps(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Platform::SocketTraffic::readSockets());
}

void descriptorTables(benchmark::State &state)
{
    qsizetype processes = 0;
    for (auto _ : state) {
        const auto holders = Platform::SocketTraffic::readHolders(QStringLiteral("/proc"), ::getuid());
        processes = holders.livePids.size();
        benchmark::DoNotOptimize(holders);
    }
    state.counters["processes"] = double(processes);
}

void ssWholeProcess(benchmark::State &state)
{
    const char *argv[] = {"/usr/bin/ss", "-tinpH", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char **>(argv), environ) != 0) {
            state.SkipWithError("ss cannot be started");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

} // namespace

BENCHMARK(networkByAppCycle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(networkByAppCycleWithNewConnections)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(networkByAppFirstCycle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(socketDumps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(descriptorTables)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ssWholeProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (!openConnections()) {
        std::fprintf(stderr, "could not open %d loopback connections\n", pairs);
        return 1;
    }
    std::fprintf(stderr, "%lld loopback sockets open\n", static_cast<long long>(openSockets.size()));
    return runBenchmarks(argc, argv);
}
