// Runs two sampler passes headless and prints the second snapshot, with that
// pass's vitals reading, one docker refresh (the containers and the host
// ports they publish) and the localhost rows built from them, as JSON (one
// group, port, row or process per line) to check the probes against ps, ss,
// docker ps and the vitals files. A developer tool, not a feature.

#include "Core/PortHealth.h"
#include "Ferrowick/app/ModuleList.h"
#include "Ferrowick/engine/Sampler.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/features/clean/FileScanner.h"
#include "Ferrowick/features/docker/DockerStore.h"
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/features/projects/ProjectsStore.h"
#include "Ferrowick/features/vitals/VitalsStore.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/ListeningPorts.h"
#include "Ferrowick/model/Pass.h"
#include "Ferrowick/model/PassFeed.h"
#include "Platform/session/UserDefaults.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>

#include <csignal>

namespace {

// An empty optional becomes JSON null, so its key still appears in the output; a string that is
// present but empty stays "" and can be told apart from it.
QJsonValue optionalString(const std::optional<QString> &s) { return s ? QJsonValue(*s) : QJsonValue(); }

QJsonObject processJson(const Core::ProcessSample &p)
{
    QJsonObject env;
    for (auto it = p.environment.cbegin(); it != p.environment.cend(); ++it)
        env.insert(it.key(), it.value());
    // QJsonValue has no unsigned constructors, so the casts to qint64 pick one overload where an
    // unsigned value would be ambiguous. A footprint without a value is written as null rather
    // than 0, which would read as a real measurement.
    return {
        {"pid", p.pid},
        {"ppid", p.ppid},
        {"uid", qint64(p.uid)},
        {"name", p.name},
        {"path", p.path},
        {"footprint", p.footprint ? QJsonValue(qint64(*p.footprint)) : QJsonValue()},
        {"cpuTimeNs", qint64(p.cpuTimeNs)},
        {"startTime", p.startTime.secondsSince1970},
        {"cwd", optionalString(p.cwd)},
        {"arguments", QJsonArray::fromStringList(p.arguments.toList())},
        {"environment", env},
        {"bundlePath", optionalString(p.bundlePath())},
    };
}

QJsonObject groupJson(const Core::AppGroup &g)
{
    QJsonArray pids;
    for (qint32 pid : g.pids)
        pids << pid;
    return {
        {"key", g.key},
        {"name", g.name},
        {"bundleID", optionalString(g.bundleID)},
        {"bundlePath", optionalString(g.bundlePath)},
        {"leaderPID", g.leaderPID},
        {"pids", pids},
        {"footprint", qint64(g.footprint)},
        {"cpuPercent", g.cpuPercent},
        {"isApp", g.isApp},
    };
}

// Compact output holds no raw line breaks, because a newline inside a string is escaped as \n.
// writeArray relies on this to keep one element per line, even for a multi-line argument or
// environment value.
QByteArray compact(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Written element by element, one per line: a machine with thousands of
// processes and long command lines is never held as one document.
template <typename T, typename F>
void writeArray(QFile &out, const char *key, const QList<T> &items, F toJson, bool last = false)
{
    // The key is written without escaping, so it must be plain text that needs none, like the
    // literals passed in by writeSnapshot.
    out.write("  \"");
    out.write(key);
    out.write("\": [");
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The separator goes before each element, so no comma follows the final one. Items A and B
        // give "[", newline, A, comma, newline, B; an empty list stays on one line as "[]".
        out.write(i == 0 ? "\n    " : ",\n    ");
        out.write(compact(toJson(items[i])));
    }
    out.write(items.isEmpty() ? "]" : "\n  ]");
    // JSON allows no comma after the final member, so last must be true for the closing array of
    // the object and false for the others.
    out.write(last ? "\n" : ",\n");
}

QJsonObject rowJson(const PortRow &r)
{
    return {
        {"id", r.id()},
        {"port", r.port.port},
        {"pid", r.port.pid},
        {"ownerName", r.ownerName},
        {"tool", r.tool},
        {"health", r.health.summary()},
        {"isSystem", r.isSystem},
        {"container", optionalString(r.container)},
        {"projectID", optionalString(r.projectID)},
    };
}

void writeSnapshot(QFile &out, const Snapshot &s, const ListeningPorts &listening, const QJsonObject &vitals,
                   const QJsonObject &docker, const QList<PortRow> &rows)
{
    // JSON object keys must be strings, so port 8080 becomes "8080", and its value is the same
    // kind of summary text that rowJson prints.
    QJsonObject health;
    for (auto it = listening.health.cbegin(); it != listening.health.cend(); ++it)
        health.insert(QString::number(it.key()), it.value().summary());
    // QJsonObject keeps its keys sorted, so this line starts with "docker" and ends with "vitals",
    // whatever the order here.
    const QJsonObject head{
        {"tick", s.tick},
        {"time", s.time.secondsSince1970},
        {"memory", s.memory.toJson()},
        {"unknownFootprint", qint64(s.unknownFootprint)},
        {"health", health},
        {"vitals", vitals},
        {"docker", docker},
    };
    // The small fields first, on one line; then the lists.
    const QByteArray first = compact(head);
    // Chopping the closing brace leaves the object open for the arrays: {"tick":2} becomes
    // {"tick":2, and a line break. This needs head to have at least one member, or the comma would
    // directly follow the opening brace. The brace is put back by the last write.
    out.write(first.chopped(1) + ",\n");
    writeArray(out, "groups", s.groups, groupJson);
    writeArray(out, "orphans", s.orphans, [](const Core::Orphan &o) {
        return QJsonObject{{"pid", o.process.pid}, {"name", o.process.name}, {"leftBy", o.leftBy}};
    });
    writeArray(out, "ports", listening.ports, [](const Core::ListeningPort &p) {
        return QJsonObject{{"port", p.port}, {"pid", p.pid}, {"loopbackOnly", p.loopbackOnly}, {"ipv6", p.ipv6}};
    });
    writeArray(out, "localhostRows", rows, rowJson);
    // The only call that passes true, as this is the final member; an array added after it must
    // take over that flag.
    writeArray(out, "processes", s.processes, processJson, true);
    out.write("}\n");
}

// A reading of 0 stays 0, while a missing one becomes null, so an idle device can be told from one
// that gave no figure.
QJsonValue optionalNumber(const std::optional<double> &d) { return d ? QJsonValue(*d) : QJsonValue(); }
QJsonValue optionalInteger(const std::optional<qint64> &i) { return i ? QJsonValue(*i) : QJsonValue(); }

QJsonObject vitalsJson(const Core::VitalsSample &v)
{
    QJsonArray perCore;
    for (double c : v.perCore)
        perCore << c;
    // Stays null when the sample has no battery, so the key is present on a desktop machine too.
    QJsonValue battery;
    if (v.battery) {
        const Core::BatteryInfo &b = *v.battery;
        battery = QJsonObject{
            {"percent", b.percent},
            {"charging", b.charging},
            {"onAC", b.onAC},
            {"minutesRemaining", optionalInteger(b.minutesRemaining)},
            {"cycleCount", optionalInteger(b.cycleCount)},
            {"healthPercent", optionalInteger(b.healthPercent)},
            {"temperatureC", optionalNumber(b.temperatureC)},
        };
    }
    return {
        {"cpu", v.cpu ? QJsonValue(*v.cpu) : QJsonValue()},
        {"perCore", perCore},
        {"gpu", optionalNumber(v.gpu)},
        {"diskReadPerSec", v.diskReadPerSec},
        {"diskWritePerSec", v.diskWritePerSec},
        {"diskFree", qint64(v.diskFree)},
        {"diskTotal", qint64(v.diskTotal)},
        {"netInPerSec", v.netInPerSec},
        {"netOutPerSec", v.netOutPerSec},
        {"battery", battery},
        {"thermal", v.thermal ? QJsonValue(Core::label(*v.thermal)) : QJsonValue()},
        {"uptime", v.uptime},
        {"loadAverage", v.loadAverage},
    };
}

QJsonObject containerJson(const Core::Container &c)
{
    QJsonArray ports;
    // A quint16 promotes to int, which picks the int constructor, so no cast is needed here.
    for (quint16 p : c.hostPorts)
        ports << p;
    return {
        {"id", c.id},
        {"name", c.name},
        {"image", c.image},
        {"state", c.state},
        {"status", c.status},
        {"hostPorts", ports},
        {"project", optionalString(c.project)},
        {"health", optionalString(c.health)},
        {"cpuPercent", optionalNumber(c.cpuPercent)},
        {"memoryUsage", optionalString(c.memoryUsage)},
        {"memoryBytes", c.memoryBytes ? QJsonValue(qint64(*c.memoryBytes)) : QJsonValue()},
    };
}

QJsonObject dockerJson(const DockerStore &docker)
{
    QJsonArray containers;
    for (const auto &c : docker.containers())
        containers << containerJson(c);
    QJsonObject hostPorts;
    // Held in a local so that begin and end belong to the same map; calling hostPortMap() once for
    // each could pair iterators of two different copies.
    const auto map = docker.hostPortMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        hostPorts.insert(QString::number(it.key()), it.value());
    // The available field has three states: true, false, and null while the store holds no answer.
    return {
        {"installed", docker.installed()},
        {"available", docker.available() ? QJsonValue(*docker.available()) : QJsonValue()},
        {"refusal", optionalString(docker.refusal())},
        {"containers", containers},
        {"hostPortMap", hostPorts},
    };
}

// The coroutine keeps a reference to the model, so the model must live until the body has
// finished. Its steps run strictly in order, each awaited before the next starts, and it ends the
// event loop itself.
QCoro::Task<> run(AppModel &model)
{
    // CPU time is a running total, so a percentage needs two readings to compare; the first pass
    // supplies the baseline for the second.
    co_await model.get<Sampler>().tick(false);
    co_await model.get<Sampler>().tick(false);
    // As the page would see it: with CPU and memory figures.
    model.get<DockerStore>().setVisible(true);
    // Must finish before the rows are built below, since they draw on the containers and host
    // ports it brings in.
    co_await model.get<DockerStore>().refresh(false);
    QFile out;
    // Every row the builder makes, the system's included, as the page would
    // list them with "Show System Ports" on.
    model.get<LocalhostStore>().setShowSystem(true);
    // Nothing is awaited from here on, so no other work on this event loop can run a new pass
    // between building the rows and writing the snapshot and ports.
    const QList<PortRow> rows = model.get<LocalhostStore>().rowsOf(model.passes().latest());
    // Stands in when the latest pass carries no port reading: the output then has an empty "ports"
    // list and an empty "health" object instead of a null pointer being followed.
    static const ListeningPorts none;
    const ListeningPorts *listening = model.passes().latest().reading<ListeningPorts>();
    // QFile does not own a FILE handle opened this way, so stdout stays open when out is
    // destroyed.
    if (out.open(stdout, QIODevice::WriteOnly))
        writeSnapshot(out, model.snapshot(), listening ? *listening : none,
                      vitalsJson(model.get<VitalsStore>().latest()), dockerJson(model.get<DockerStore>()), rows);
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    // With the signal ignored, writing to a pipe whose reader has gone, as when the output is cut
    // short by head, returns an error instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Must come before QGuiApplication, which picks its platform plugin while being constructed.
    // The offscreen plugin needs no display; a value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A look at the machine must leave no trace: settings, the widget file and
    // the history go to a scratch folder.
    QTemporaryDir scratch;
    // Set before the workspace and the model exist, so that whatever they look up while being
    // built already sees the scratch folder. The folder is declared ahead of them and so is
    // removed only after they are destroyed.
    qputenv("XDG_DATA_HOME", (scratch.path() + QStringLiteral("/data")).toLocal8Bit());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Has to precede the use of standard() below, so that the environment is given the settings
    // kept in the scratch folder.
    Platform::UserDefaults::resetStandard(scratch.path() + QStringLiteral("/Ferrowick.conf"));
    Workspace workspace(Platform::DesktopApps::Index::installed());
    AppEnvironment environment;
    // The environment holds a bare pointer, so the workspace is declared before the model and
    // outlives it.
    environment.workspace = &workspace;
    environment.defaults = &Platform::UserDefaults::standard();
    environment.writesWidgetFile = true;
    // A callable, so the places are worked out when it is called and not at this point.
    environment.places = [] { return FileScanner::Places::fromEnvironment(); };
    AppModel model(environment);
    // The application's modules, none started: the tool takes its passes
    // itself.
    if (const auto error = model.install(makeStandardModules())) {
        // The message goes to stderr and the tool exits with 1 before any pass is run, leaving
        // stdout empty for whoever parses it.
        std::fprintf(stderr, "%s\n", qPrintable(*error));
        return 1;
    }
    // The body starts running at once, up to its first suspension; what remains is driven by the
    // event loop started by exec, which returns after the quit at the end of run.
    auto task = run(model);
    return app.exec();
}
