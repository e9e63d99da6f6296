#pragma once

#include "Core/Date.h"
#include "Core/ListeningPort.h"
#include "Core/ProcessSample.h"
#include "Platform/net/SocketTable.h"
#include "Platform/proc/SystemRoots.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Finds the TCP sockets in the listening state that the user's own processes
// hold. Walking every descriptor of every process is the expensive half, so
// each process's walk is cached and repeated only when its descriptor count
// changed or the walk is 30 s old; a walk that found no listening socket is
// kept past 30 s while the machine's listening sockets stay the same. At
// most eight processes are walked at once.
// An actor: its cache lives behind a strand, callers `co_await` `scan`.
class PortProbe {
public:
    using ListeningSource = std::function<QList<Platform::ListeningSocket>()>;

    static constexpr int maxConcurrentWalks = 8;
    static constexpr double walkLifetime = 30; // seconds a cached walk may be reused

    // Walks the processes of the roots' uid under their proc tree; the
    // listening sockets come from the kernel's table unless `listening` is
    // given (tests point the probe at a hand-made tree).
    explicit PortProbe(Platform::SystemRoots roots = {}, ListeningSource listening = {});
    ~PortProbe();
    PortProbe(const PortProbe &) = delete;
    PortProbe &operator=(const PortProbe &) = delete;

    // The listening sockets of the user's processes among `processes` (only
    // pid, uid and name are read), one per pid and port, sorted by port. The
    // ports a rootful docker engine publishes through its root-owned
    // "docker-proxy" processes are included, found by their command lines.
    QCoro::Task<QList<Core::ListeningPort>> scan(const QList<Core::ProcessSample> &processes);
    // The same, waited for on the calling thread (the sampler's worker).
    QList<Core::ListeningPort> read(const QList<Core::ProcessSample> &processes);

    quint32 myUID() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
