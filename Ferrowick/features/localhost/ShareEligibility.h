#pragma once

#include "Core/Container.h"
#include "Core/PortHealth.h"
#include "Core/ProcessSample.h"
#include "Ferrowick/features/localhost/LANRelay.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

// Whether a local server may be shared on the LAN, judged by what it is. A
// share exists to show a web app on another device, so only a listener that
// gave the health check an HTTP answer qualifies, and even then debugger
// endpoints, databases and the HTTP APIs of databases and clusters never do:
// whoever reaches one can run code or read every table. Pure: the store
// gathers what is known about the listener.
namespace ShareEligibility {

// What is known about a listener when the user asks to share it.
struct Listener {
    quint16 port = 0;
    Core::PortHealth health = Core::PortHealth::unknown();
    // The process that holds the socket, as the snapshot read it.
    std::optional<Core::ProcessSample> process;
    // The process's debug switches (the variables of `switchNames` it has),
    // read only for the user's own processes.
    QHash<QString, QString> switches;
    // The container port a docker-proxy forwards the listener to.
    std::optional<quint16> containerPort;
    // The running container that publishes the port.
    std::optional<Core::Container> container;
    // What the port answered to `versionRequest`; absent when not asked.
    std::optional<QByteArray> versionAnswer;
    // What the port answered to `rootRequest`; absent when not asked.
    std::optional<QByteArray> rootAnswer = {};

    friend bool operator==(const Listener &, const Listener &) = default;
};

// The environment variables that turn a runtime's debugger on.
const QSet<QString> &switchNames();

// The request a debugger's HTTP endpoint (the Node.js inspector, a browser's
// remote debugging port) answers with its version record.
QByteArray versionRequest();

// The request for a server's front page: a database's or a cluster's HTTP
// API answers it in a shape of its own (a welcome record, a cluster banner,
// a list of API paths) or with headers that name it.
QByteArray rootRequest();

// Why the listener may not be shared, from what is known of it; absent when
// it may be. Facts not gathered (absent) refuse nothing by themselves, except
// the health: without an HTTP answer nothing is shared.
std::optional<LANRelay::RelayError> refusal(const Listener &listener);

} // namespace ShareEligibility
