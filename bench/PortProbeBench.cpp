// One port-probe scan of this machine's processes: with a cold cache (every
// process of the user walked) and with a warm one (descriptor counts only).
// And one health check of 200 loopback servers that answer like a
// development server and close, as a developer's machine may hold: the CPU
// of the checking thread alone (the servers answer on a thread of their own).
#include "Ferrowick/features/localhost/HealthChecker.h"
#include "Ferrowick/features/localhost/PortProbe.h"
#include "Platform/proc/ProcTable.h"

#include <QCoreApplication>
#include <QCoroTask>

#include "BenchMain.h"
#include "LoopbackListener.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

QList<Core::ProcessSample> machineProcesses()
{
    QList<Core::ProcessSample> samples;
    for (const auto &p : Platform::ProcTable::read({})) {
        Core::ProcessSample s;
        s.pid = p.pid;
        s.uid = p.uid;
        samples << s;
    }
    return samples;
}

void report(benchmark::State &state, const PortProbe &probe, const QList<Core::ProcessSample> &processes,
            qsizetype ports)
{
    const auto own = std::count_if(processes.cbegin(), processes.cend(),
                                   [&](const auto &p) { return p.uid == probe.myUID() && p.pid > 0; });
    state.counters["processes"] = double(own);
    state.counters["ports"] = double(ports);
}

// Every scan runs 31 s after the last one, so no cached walk may be reused.
void coldScan(benchmark::State &state)
{
    const auto processes = machineProcesses();
    auto now = std::make_shared<std::atomic<double>>(Core::Date::now().secondsSince1970);
    PortProbe probe(Platform::SystemRoots{.clock = [now] { return Core::Date{now->load()}; }});
    qsizetype ports = 0;
    for (auto _ : state) {
        *now = *now + 31;
        ports = QCoro::waitFor(probe.scan(processes)).size();
    }
    report(state, probe, processes, ports);
}

// The clock stands still: unchanged processes cost one descriptor count each.
void warmScan(benchmark::State &state)
{
    const auto processes = machineProcesses();
    const Core::Date fixed = Core::Date::now();
    PortProbe probe(Platform::SystemRoots{.clock = [fixed] { return fixed; }});
    qsizetype ports = QCoro::waitFor(probe.scan(processes)).size();
    for (auto _ : state)
        ports = QCoro::waitFor(probe.scan(processes)).size();
    report(state, probe, processes, ports);
}

// Listeners that accept, read the request, answer a short HTTP reply and
// close, one connection at a time, on a thread of their own.
class AnsweringServers {
public:
    explicit AnsweringServers(int count) : stop_(::eventfd(0, EFD_CLOEXEC))
    {
        for (int i = 0; i < count; ++i) {
            const int fd = listenOnLoopback();
            if (fd < 0)
                continue;
            listeners_.push_back(fd);
            ports_ << portOf(fd);
        }
        thread_ = std::thread([this] { serve(); });
    }
    ~AnsweringServers()
    {
        const quint64 one = 1;
        (void)::write(stop_, &one, sizeof one);
        thread_.join();
        for (const int fd : listeners_)
            ::close(fd);
        ::close(stop_);
    }
    const QList<quint16> &ports() const { return ports_; }

private:
    void serve()
    {
        std::vector<pollfd> fds;
        for (const int fd : listeners_)
            fds.push_back({fd, POLLIN, 0});
        fds.push_back({stop_, POLLIN, 0});
        static const char answer[] = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
        while (::poll(fds.data(), nfds_t(fds.size()), -1) >= 0 && !fds.back().revents) {
            for (size_t i = 0; i + 1 < fds.size(); ++i) {
                if (!fds[i].revents)
                    continue;
                const int c = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0)
                    continue;
                char request[512];
                (void)::recv(c, request, sizeof request, 0);
                (void)::send(c, answer, sizeof answer - 1, MSG_NOSIGNAL);
                ::close(c);
            }
        }
    }

    std::vector<int> listeners_;
    QList<quint16> ports_;
    const int stop_;
    std::thread thread_;
};

// Every check finds every result aged (the clock moves 31 s), so each port
// gets its connection, as every 30 s on a machine with that many servers.
void healthCheckOfAnsweringServers(benchmark::State &state)
{
    AnsweringServers servers(int(state.range(0)));
    auto now = std::make_shared<std::atomic<double>>(Core::Date::now().secondsSince1970);
    HealthChecker checker([now] { return Core::Date{now->load()}; }, 1.5);
    qsizetype answered = 0;
    for (auto _ : state) {
        *now = *now + 31;
        const auto health = checker.check(servers.ports());
        answered = std::count_if(health.cbegin(), health.cend(), [](const Core::PortHealth &h) {
            return std::holds_alternative<Core::PortHealth::Healthy>(h.value);
        });
    }
    state.counters["ports"] = double(servers.ports().size());
    state.counters["answered"] = double(answered);
}

} // namespace

BENCHMARK(healthCheckOfAnsweringServers)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(coldScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(warmScan)->Unit(benchmark::kMicrosecond);

// Awaiting the scan needs an event loop.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int listeners[] = {listenOnLoopback(), listenOnLoopback()};
    const int status = runBenchmarks(argc, argv);
    for (const int fd : listeners)
        if (fd >= 0)
            ::close(fd);
    return status;
}
