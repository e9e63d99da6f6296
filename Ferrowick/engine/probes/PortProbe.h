#pragma once

#include "Core/Date.h"
#include "Core/ListeningPort.h"
#include "Core/ProcessSample.h"
#include "Platform/SocketTable.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Finds the TCP sockets in the listening state that the user's own processes
// hold. Walking every descriptor of every process is the expensive half, so
// each process's walk is cached and repeated only when its descriptor count
// changed or the walk is 30 s old; at most eight processes are walked at once.
// An actor: its cache lives behind a strand, callers `co_await` `scan`.
class PortProbe {
public:
    using Clock = std::function<Core::Date()>;
    using ListeningSource = std::function<QList<Platform::ListeningSocket>()>;

    // Where the probe reads from. Tests point it at a hand-made tree.
    struct Environment {
        QString procRoot = QStringLiteral("/proc");
        std::optional<quint32> uid;        // the process's effective uid when absent
        Clock clock;                       // Core::Date::now when empty
        ListeningSource listening;         // SocketTable::listening(procRoot) when empty
    };

    static constexpr int maxConcurrentWalks = 8;
    static constexpr double walkLifetime = 30; // seconds a cached walk may be reused

    PortProbe();
    explicit PortProbe(Environment environment);
    ~PortProbe();
    PortProbe(const PortProbe &) = delete;
    PortProbe &operator=(const PortProbe &) = delete;

    // The listening sockets of the user's processes among `processes` (only
    // pid, uid and name are read), one per pid and port, sorted by port. The
    // ports a rootful docker engine publishes through its root-owned
    // "docker-proxy" processes are included, found by their command lines.
    QCoro::Task<QList<Core::ListeningPort>> scan(const QList<Core::ProcessSample> &processes);

    quint32 myUID() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
