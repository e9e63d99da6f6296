#pragma once

// Stand-ins for docker, brew and systemctl in a temporary folder. Each is one
// shell script that records its arguments and answers with whatever the test
// left for that command: standard output, standard error, an exit status and
// an optional delay (to run past a time-out). Replies can come from the
// output recorded from the real docker tool under tests/fixtures/docker.

#include "Ferrowick/features/docker/DockerClient.h"
#include "Ferrowick/features/docker/DockerEngineStarter.h"
#include "Ferrowick/features/docker/DockerStore.h"
#include "SleepGate.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class FakeTools {
public:
    // In a temporary folder of its own, or under `root` (such as a
    // temporary home's ".docker", where the application looks first).
    explicit FakeTools(const QString &root = {}) : root_(root.isEmpty() ? dir_.path() : root)
    {
        QDir(root_).mkpath(QStringLiteral("bin"));
        QDir(root_).mkpath(QStringLiteral("replies"));
        socket_ = root_ + QStringLiteral("/docker.sock");
        for (const char *tool : {"docker", "brew", "systemctl"})
            install(QString::fromLatin1(tool));
    }

    QString path() const { return root_; }
    QString tool(const QString &name) const { return root_ + QStringLiteral("/bin/") + name; }
    QString socket() const { return socket_; }
    void setSocket(const QString &path) { socket_ = path; }

    // The reply key of a command: docker's first argument ("compose-<verb>"
    // for compose), brew's first two ("services-info"), and systemctl's
    // scope, verb and unit ("user-show-docker.service"); "<key>@<last
    // argument>" answers only runs that end with that argument.
    void reply(const QString &tool, const QString &key, const QByteArray &out, const QByteArray &err = {},
               int status = 0)
    {
        const QString base = replyBase(tool, key);
        write(base + QStringLiteral(".out"), out);
        write(base + QStringLiteral(".err"), err);
        write(base + QStringLiteral(".status"), QByteArray::number(status));
    }
    // A reply recorded from the real docker tool (tests/fixtures/docker/cli-28.2.2/<name>.*).
    void recorded(const QString &key, const QString &name)
    {
        const QString base = QStringLiteral(FERROWICK_FIXTURES "/docker/cli-28.2.2/") + name;
        reply(QStringLiteral("docker"), key, read(base + QStringLiteral(".out")), read(base + QStringLiteral(".err")),
              read(base + QStringLiteral(".status")).trimmed().toInt());
    }
    void delay(const QString &tool, const QString &key, double seconds)
    {
        write(replyBase(tool, key) + QStringLiteral(".sleep"), QByteArray::number(seconds));
    }
    void engineUp(bool up = true)
    {
        if (up) {
            QDir().mkpath(QFileInfo(socket()).path());
            write(socket(), {});
        } else {
            QFile::remove(socket());
        }
    }
    void removeTool(const QString &name) { QFile::remove(tool(name)); }
    void install(const QString &name)
    {
        write(tool(name), script());
        QFile::setPermissions(tool(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Each run of a tool, its arguments in order.
    QList<QStringList> calls(const QString &tool) const
    {
        QList<QStringList> runs;
        const QByteArray log = read(root_ + QStringLiteral("/calls-") + tool + QStringLiteral(".log"));
        for (const QByteArray &line : log.split('\n')) {
            if (line.isEmpty())
                continue;
            QStringList args;
            for (const QByteArray &a : line.split('\x1f'))
                args << QString::fromUtf8(a);
            args.removeLast(); // the separator ends every argument
            runs << args;
        }
        return runs;
    }
    // The runs whose first argument is `first`.
    QList<QStringList> callsOf(const QString &tool, const QString &first) const
    {
        QList<QStringList> found;
        for (const QStringList &c : calls(tool))
            if (!c.isEmpty() && c.first() == first)
                found << c;
        return found;
    }

    // A client that finds only these stand-ins, with short time-outs unless
    // the test asks for others.
    DockerClient::Environment clientEnvironment(std::function<Core::Date()> clock = {}) const
    {
        DockerClient::Environment e;
        e.dockerCandidates = {tool(QStringLiteral("docker"))};
        e.dockerSockets = {socket()};
        e.brewCandidates = {tool(QStringLiteral("brew"))};
        e.clock = std::move(clock);
        e.timeouts.availability = e.timeouts.list = e.timeouts.stats = e.timeouts.logs = 10;
        e.timeouts.action = e.timeouts.brew = 10;
        return e;
    }
    DockerEngineStarter::Environment starterEnvironment() const
    {
        DockerEngineStarter::Environment e;
        e.systemctlCandidates = {tool(QStringLiteral("systemctl"))};
        return e;
    }

    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QString replyBase(const QString &tool, const QString &key) const
    {
        return root_ + QStringLiteral("/replies/") + tool + u'.' + key;
    }
    static void write(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(data);
    }
    static QByteArray script()
    {
        return R"sh(#!/bin/sh
tool=$(basename "$0")
dir=$(dirname "$0")/..
# One write per run: runs of the same tool overlap (logs while stop), and
# a record written in pieces could be split by another one.
record=
for a in "$@"; do record="$record$(printf '%s\037' "$a")"; done
printf '%s\n' "$record" >> "$dir/calls-$tool.log"
case "$tool" in
  docker) key=$1; [ "$1" = compose ] && key="compose-$4" ;;
  brew) key="$1-$2" ;;
  systemctl)
    scope=system
    if [ "$1" = --user ]; then scope=user; shift; fi
    verb=$1
    for a in "$@"; do unit=$a; done
    key="$scope-$verb-$unit" ;;
esac
for a in "$@"; do last=$a; done
# A reply for one particular last argument ("logs@<id>") wins over the general one.
[ -f "$dir/replies/$tool.$key@$last.status" ] && key="$key@$last"
r="$dir/replies/$tool.$key"
[ -f "$r.sleep" ] && sleep "$(cat "$r.sleep")"
[ -f "$r.out" ] && cat "$r.out"
[ -f "$r.err" ] && cat "$r.err" >&2
[ -f "$r.status" ] && exit "$(cat "$r.status")"
exit 0
)sh";
    }

    QTemporaryDir dir_;
    QString root_;
    QString socket_;
};

// A sleeper the test releases by hand; it records what it was asked to wait.
// A sleep still under way when the sleeper goes ends then (see SleepGate).
class ManualSleeper {
public:
    QList<std::chrono::milliseconds> requests;

    DockerStore::Sleeper sleeper()
    {
        return [self = QPointer<SleepGate>(&gate_), this](std::chrono::milliseconds d) -> QCoro::Task<> {
            if (!self)
                co_return;
            requests << d;
            co_await self->wait();
        };
    }
    void release() { gate_.open(); }

private:
    SleepGate gate_;
};

// A clock the test moves by hand.
struct ManualClock {
    std::shared_ptr<double> now = std::make_shared<double>(1'750'000'000);
    std::function<Core::Date()> function() const
    {
        return [now = now] { return Core::Date{*now}; };
    }
    void advance(double seconds) { *now += seconds; }
};
