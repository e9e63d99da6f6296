/*
 * Checks that ports held by root's docker-proxy processes are reported to an ordinary user, with
 * nothing but command lines to go by in the process tree built here. The test writes cmdline files
 * under a temporary directory, pairs them with a fixed socket table and runs one scan over five
 * processes. A port is expected only where a proxy's TCP arguments meet a listener owned by root.
 */
#include "Ferrowick/features/localhost/PortProbe.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

Core::ProcessSample process(qint32 pid, quint32 uid, const QString &name)
{
    Core::ProcessSample s;
    s.pid = pid;
    s.uid = uid;
    s.name = name;
    return s;
}

Platform::ListeningSocket socket(quint16 port, const QString &address, quint32 uid, quint64 inode, bool v6 = false)
{
    Platform::ListeningSocket s;
    s.port = port;
    s.address = address;
    s.familyV6 = v6;
    s.uid = uid;
    s.inode = inode;
    s.ipv6 = v6;
    return s;
}

} // namespace

TEST(PortProbe, ReportsThePortsADockerEnginesRootOwnedProxiesHold)
{
    QTemporaryDir proc;
    const auto cmdline = [&](qint32 pid, const QByteArray &area) {
        const QString folder = proc.path() + QStringLiteral("/%1").arg(pid);
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/cmdline"));
        // ASSERT_TRUE leaves only this lambda, so the test itself would go on without the file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(area);
    };
    // A cmdline area: each argument ends with a NUL byte.
    const auto area = [](std::initializer_list<const char *> args) {
        QByteArray a;
        // QByteArray(arg) stops at the literal's terminator, so the NUL has to be added back.
        for (const char *arg : args)
            a += QByteArray(arg) + '\0';
        return a;
    };
    cmdline(900, area({"/usr/bin/docker-proxy", "-proto", "tcp", "-host-ip", "0.0.0.0", "-host-port", "5432",
                       "-use-listen-fd"}));
    cmdline(901, area({"/usr/bin/docker-proxy", "-proto", "tcp", "-host-ip", "::", "-host-port", "5432"}));
    // Root has a listener on 5353 in the table, yet this UDP proxy must yield no entry.
    cmdline(902, area({"/usr/bin/docker-proxy", "-proto", "udp", "-host-port", "5353"}));
    // 903 has gone: its command line cannot be read.

    const QList<Platform::ListeningSocket> table = {
        socket(22, "0.0.0.0", 0, 10),                                         // sshd: root's, but no proxy names it
        socket(5432, "0.0.0.0", 0, 11),                                       // the proxies' listeners
        socket(5432, "::", 0, 12, true), socket(5432, "127.0.0.1", 1000, 13), // someone else's on the same port
        socket(5353, "0.0.0.0", 0, 14),
    };
    Platform::SystemRoots roots;
    roots.proc = proc.path();
    // Not the proxies' uid 0, so none of them is the user's own process.
    roots.uid = 7777;
    PortProbe probe{roots, [table] { return table; }};
    const QList<Core::ListeningPort> ports = QCoro::waitFor(probe.scan({
        process(900, 0, "docker-proxy"),
        process(901, 0, "docker-proxy"),
        process(902, 0, "docker-proxy"),
        process(903, 0, "docker-proxy"),
        process(904, 0, "sshd"),
    }));
    EXPECT_EQ(ports, (QList<Core::ListeningPort>{{5432, 900, false, false}, {5432, 901, false, true}}));
}
